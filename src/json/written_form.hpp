#pragma once
// Small pieces for writing records as JSON with their fields in declaration order.
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

namespace json_write {

// The value, or null when it is absent.
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// JSON has no NaN or infinity: those are written as null.
inline nlohmann::ordered_json finite_or_null(double v) {
  return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}
inline nlohmann::ordered_json finite_or_null(const std::optional<double>& v) {
  return v ? finite_or_null(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace json_write
