#pragma once
// UTF-8 checks shared by the readers of files and environment variables.
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view s);
// Appends the code point's UTF-8 form.
void append(std::string& out, std::uint32_t code_point);

}  // namespace utf8
