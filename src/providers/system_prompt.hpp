#pragma once
// The system prompt that tells a language model what to do with a transcript: a language
// instruction and a built-in mode prompt, or a user mode's own prompt verbatim.
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace providers {

// The English name of a language code of the table, or none ("en" is not in it).
std::optional<std::string_view> language_name(std::string_view code);
// "" for "en", the named instruction for a code of the table, the generic one otherwise.
std::string language_instruction(std::string_view code);
// The prompt of one of the seven built-in modes, or none.
std::optional<std::string_view> builtin_mode_prompt(std::string_view mode);

// Uses the language argument when given (even empty), else the "language" setting.
std::string build_system_prompt(const shell::AppHandle& app, const std::string& mode,
                                const std::optional<std::string>& language);

}  // namespace providers
