/*
 * Prints a failed assertion's file, line and condition to stderr, then aborts.
 */
#include "check.h"

#include <cstdio>
#include <cstdlib>

namespace table {

void assertFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace table
