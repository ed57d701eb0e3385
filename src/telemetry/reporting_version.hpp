#pragma once
// The version text every telemetry event and crash report carries. It is the reporting protocol's
// own and deliberately not the package version of the application configuration.
namespace telemetry {
inline constexpr const char* kReportingVersion = "0.6.6";
}
