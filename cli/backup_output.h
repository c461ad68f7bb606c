// The backup commands' bridge to the backup library, which writes to
// standard streams: its lines go to the command's UTF-8 streams.
#pragma once

#include "cli/command.h"

#include <functional>
#include <iosfwd>
#include <sstream>

namespace cli {

inline int withStreams(Context& c, const std::function<int(std::ostream&, std::ostream&)>& run)
{
    std::ostringstream out, err;
    const int code = run(out, err);
    c.out << QString::fromStdString(out.str());
    c.err << QString::fromStdString(err.str());
    c.out.flush();
    c.err.flush();
    return code;
}

} // namespace cli
