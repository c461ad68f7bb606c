// How long work (pack, table copies) tells its caller how far it is, so a
// window can show a progress bar. Called now and then from inside the work,
// with done <= total; it must not use the table that is being worked on
// beyond reading what is shown.
#pragma once

#include <functional>

namespace table {

using Progress = std::function<void(long done, long total)>;

} // namespace table
