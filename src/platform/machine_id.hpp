#pragma once
// A stable per-machine identifier: 64 lower-case hexadecimal characters, the same on every start.
#include <string>
#include <string_view>

namespace platform {

std::string machine_id();
// The rule behind it: SHA-256 over the system's machine identity and a fixed application salt.
std::string derive_machine_id(std::string_view machine_identity);

}  // namespace platform
