// KT_ASSERT(condition): the engine's own invariants, checked where they
// matter -- what a function requires of its caller, the state of a change's
// undo, the sizes of the cursor's lists, a page's key count against its
// room. On in Debug and test builds (KONTAKTEI_ASSERTS, set by the build for
// every configuration but Release), nothing at all in Release.
//
// Only for the code's own logic: bytes read from disk are never asserted
// but refused as TableError(Corrupt), since a damaged file is no bug here.
// A failed assert prints the condition with file and line and aborts.
#pragma once

namespace table {

[[noreturn]] void assertFailed(const char* condition, const char* file, int line);

} // namespace table

#ifdef KONTAKTEI_ASSERTS
#define KT_ASSERT(condition)                                                                                           \
    ((condition) ? static_cast<void>(0) : ::table::assertFailed(#condition, __FILE__, __LINE__))
#else
// The condition stays in the code unevaluated: what only an assert uses is
// still used.
#define KT_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
