#pragma once
// Stack traces as text: one line per frame, "  3: module(symbol+0x1f) [0x…]", symbols demangled.
#include <string>

namespace crash_reporter {

// The calling thread's stack, now.
std::string capture_stack_trace();
// Frames captured earlier (by a signal handler); rendering allocates, so it runs elsewhere.
std::string render_stack_trace(void* const* frames, int count);

}  // namespace crash_reporter
