/*
 * Sets up the on-disk fixtures the updater tests work against. The free functions build package
 * entries as JSON objects and hand the list, with a form option, to a Python script that writes
 * the tarball. TestInstallation lays out an old installation under root/opt and reads back what an
 * update left there: the executable's output, the runtime library's text and the names in the
 * parent folder.
 */
#include "support/test_installation.hpp"

#include <cstdint>

#include "support/signing_tools.hpp"

namespace testing_support {

namespace fs = std::filesystem;
using nlohmann::json;

std::string version_script(const std::string& label, const std::string& version) {
  return "#!/bin/sh\necho " + label + " " + version + "\n";
}

json package_file(const std::string& name, const std::string& data, int mode) {
  return {{"name", name}, {"type", "file"}, {"data", data}, {"mode", mode}};
}
json package_link(const std::string& name, const std::string& target, const char* type) {
  return {{"name", name}, {"type", type}, {"target", target}};
}
json package_entry(const std::string& name, const char* type) { return {{"name", name}, {"type", type}}; }

std::string incompressible_text(std::size_t n) {
  std::string out;
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    // A fixed-seed linear congruential step that wraps modulo 2^32, so every call with the same n
    // gives the same text.
    x = x * 1103515245u + 12345u;
    // Offsets 0 to 56 land on codes 35 to 91, a range that excludes the double quote (34) and the
    // backslash (92).
    out += static_cast<char>('#' + (x >> 16) % 57);  // '#' to '['
  }
  return out;
}

bool write_package(const fs::path& out, const json& entries, const json& form) {
  return run_program({"python3", std::string(SAYLOOM_SOURCE_DIR) + "/tests/tools/make_package.py", out.string(),
                      entries.dump(), form.dump()},
                     out.string() + ".log") == 0;
}

TestInstallation::TestInstallation(const fs::path& root)
    : root_(root), parent_(root / "opt"), target_{parent_ / "sayloom", "sayloom"} {
  fs::create_directories(target_.dir / "onnxruntime");
  write_text(target_.executable(), version_script("old", "0.6.9"));
  // Replaces the mode with owner read, write and execute so the script can be run.
  fs::permissions(target_.executable(), fs::perms::owner_all);
  write_text(target_.dir / "onnxruntime" / "libonnxruntime.so.1", "old runtime");
}

std::string TestInstallation::run_executable() const {
  const fs::path out = root_ / "run-executable.log";
  // A failed spawn and a non-zero exit both give the marker string.
  if (run_program({target_.executable().string()}, out) != 0) return "<did not run>";
  return read_text(out);
}

std::string TestInstallation::runtime_library() const {
  return read_text(target_.dir / "onnxruntime" / "libonnxruntime.so.1");
}

std::vector<std::string> TestInstallation::parent_entries() const {
  std::vector<std::string> names;
  // Names come in directory order, which is unspecified.
  for (const auto& e : fs::directory_iterator(parent_)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace testing_support
