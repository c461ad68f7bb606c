// The password in the desktop's secret store (qtkeychain: the Secret Service
// or KWallet), under the service "Kontaktei" and the key "user@server".
// Without a store (no session bus, none running) reading finds nothing and
// writing fails; the caller then asks for the password each time. Nothing is
// ever written to a file in the clear (qtkeychain's insecure fallback stays
// off).
#pragma once

#include <QString>

namespace davsync::secret {

// The stored password, or an empty text when there is none or no store;
// `why` gets the store's reason then.
QString read(const QString& server, const QString& user, QString* why = nullptr);
// False with the reason when the store cannot keep it.
bool write(const QString& server, const QString& user, const QString& password, QString* why = nullptr);
bool remove(const QString& server, const QString& user);

} // namespace davsync::secret
