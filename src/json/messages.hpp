#pragma once
// The texts of the strict JSON readers (the settings file, the command arguments): how a value that
// was found is described, and the message forms built from it.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace json_read {

// "null", "boolean `true`", "integer `5`", "floating point `2.5`", "string \"x\"".
std::string describe_bool(bool v);
std::string describe_unsigned(std::uint64_t v);
std::string describe_signed(std::int64_t v);
std::string describe_float(double v);
std::string describe_string(std::string_view v);
// The same descriptions for a parsed value ("sequence" for an array, "map" for an object).
std::string describe(const nlohmann::json& v);

// The shortest text that reads back as the same double, always with a decimal point or an
// exponent: 2.5, 1000.0, 1e20, 1.5e-7.
std::string shortest_float_text(double v);
// A text quoted with its control and invisible characters escaped: "a\"b\n\u{1}".
std::string debug_quoted(std::string_view s);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t found, std::string_view expected);
std::string unknown_variant(std::string_view name, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

}  // namespace json_read
