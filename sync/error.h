// The one error of the sync library: what went wrong, as a kind a caller can
// act on, and a German sentence for the user.
#pragma once

#include <QString>

#include <stdexcept>

namespace davsync {

class SyncError : public std::runtime_error {
public:
    enum class Kind {
        Network,      // no connection, refused, name not found
        Timeout,      // the server stopped answering
        Auth,         // 401: wrong user name or password
        Forbidden,    // 403
        NotFound,     // 404 where a resource was expected
        Precondition, // 412: the card changed on the server meanwhile
        Server,       // 5xx or another unexpected status
        Protocol,     // an answer that is no valid or expected XML
        TooLarge,     // an answer beyond the size limit
        Redirect,     // a redirect that is not followed
        Certificate,  // a certificate the user did not accept
        Local,        // the table or the state file could not be written
        Backup,       // no backup before the table's first change: nothing changed here
        Cancelled,
    };
    SyncError(Kind kind, const QString& message, int status = 0)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message), status_(status)
    {}
    Kind kind() const { return kind_; }
    // The German sentence for the user.
    const QString& message() const { return message_; }
    // The HTTP status where there was one.
    int status() const { return status_; }

private:
    Kind kind_;
    QString message_;
    int status_;
};

} // namespace davsync
