/*
 * Turns raw return addresses into numbered text lines with backtrace_symbols, demangling the name
 * between '(' and '+'.
 */
#include "crash_reporter/stack_trace.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>

#include <fmt/format.h>

namespace crash_reporter {

namespace {
// "module(_ZN3foo3barEv+0x1f) [0x…]" with the mangled name replaced by its demangled form.
std::string demangled(const char* symbol) {
  std::string s(symbol);
  const auto open = s.find('(');
  const auto plus = s.find('+', open == std::string::npos ? 0 : open);
  // No parenthesis, no '+' after it, or an empty name such as module(+0x1f) leaves the line
  // unchanged.
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
  const std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  // On a nonzero status the mangled name stays in place.
  if (status == 0 && name) s.replace(open + 1, mangled.size(), name);
  std::free(name);
  return s;
}
}  // namespace

std::string render_stack_trace(void* const* frames, int count) {
  char** symbols = backtrace_symbols(frames, count);
  std::string out;
  for (int i = 0; i < count; ++i)
    out += fmt::format("{:>4}: {}\n", i, symbols ? demangled(symbols[i]) : fmt::format("{}", frames[i]));
  std::free(symbols);
  return out;
}

std::string capture_stack_trace() {
  void* frames[64];
  const int n = backtrace(frames, 64);
  return render_stack_trace(frames, n);
}

}  // namespace crash_reporter
