#pragma once
// An installed folder for the updater tests: an executable script that prints its version and
// a resource folder, beside which a package can be swapped in; and update packages (gzip
// tarballs) written from a list of entries by tests/tools/make_package.py.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_app.hpp"
#include "updater/installation.hpp"

namespace testing_support {

// A shell script that prints "<label> <version>".
std::string version_script(const std::string& label, const std::string& version);

// Package entries: a file (with its mode), a symbolic or hard link, a folder or a special entry.
nlohmann::json package_file(const std::string& name, const std::string& data, int mode = 0755);
nlohmann::json package_link(const std::string& name, const std::string& target, const char* type = "symlink");
nlohmann::json package_entry(const std::string& name, const char* type);

// n characters that deflate squeezes little (so a package's compressed stream is long), the
// same each time; no quote or backslash, so they stay n bytes on the tool's command line.
std::string incompressible_text(std::size_t n);

// Writes the tarball; false (with the tool's output in the log beside it) when it could not.
// form: {"format": "pax"}, {"cut_tar": n} or {"cut_gzip": n} (see tests/tools/make_package.py).
bool write_package(const std::filesystem::path& out, const nlohmann::json& entries,
                   const nlohmann::json& form = nlohmann::json::object());

class TestInstallation {
public:
  // Under root: "opt/sayloom/sayloom" printing "old 0.6.9" and "opt/sayloom/onnxruntime/".
  explicit TestInstallation(const std::filesystem::path& root);

  const updater::Installation& target() const { return target_; }
  const std::filesystem::path& parent() const { return parent_; }
  // What the executable prints when run, or "<did not run>".
  std::string run_executable() const;
  std::string runtime_library() const;
  // The names in the folder that holds the installation (only "sayloom" when nothing is left over).
  std::vector<std::string> parent_entries() const;

private:
  std::filesystem::path root_, parent_;
  updater::Installation target_;
};

}  // namespace testing_support
