// An address as the sync sees it: the texts of the 15 catalogue fields
// (numbered as in table/catalogue.h), as Unicode.
#pragma once

#include <QString>

#include <array>

namespace davsync {

inline constexpr int kFieldCount = 15;
using Fields = std::array<QString, kFieldCount>;

} // namespace davsync
