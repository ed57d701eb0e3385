// The installer over an update package: the input is the package file (a gzip tarball, signed
// but otherwise the server's), installed into a scratch installation of this process's own in
// the temporary folder. Nothing may land outside the installation, no staging folder may stay
// behind, and what installs has its executable, no set-id bits and no link out of the folder.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "logging/logger.hpp"
#include "updater/installation.hpp"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path root;
  Scratch() {
    logging::init("off");
    std::string pattern = (fs::temp_directory_path() / "sayloom-fuzz-tarball-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) __builtin_trap();
    root = pattern;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(scratch().root, ec);
    });
  }
  static Scratch& scratch() {
    static auto* s = new Scratch;  // libFuzzer never returns to tear it down
    return *s;
  }
};

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void check_installed(const fs::path& dir) {
  struct stat st{};
  if (::lstat((dir / "sayloom").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) __builtin_trap();
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    if (::lstat(it->path().c_str(), &st) != 0) __builtin_trap();
    if (st.st_mode & (S_ISUID | S_ISGID)) __builtin_trap();
    if (S_ISLNK(st.st_mode)) {
      const fs::path target = fs::read_symlink(it->path());
      if (target.is_absolute()) __builtin_trap();
      for (const auto& part : target)
        if (part == "..") __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path root = Scratch::scratch().root;
  const fs::path parent = root / "opt";
  const updater::Installation target{parent / "sayloom", "sayloom"};
  std::error_code ec;
  fs::remove_all(parent, ec);
  fs::create_directories(target.dir / "onnxruntime");
  std::ofstream(target.executable()) << "#!/bin/sh\necho old\n";
  fs::permissions(target.executable(), fs::perms::owner_all);
  const fs::path package = root / "package.tar.gz";
  std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const auto installed = updater::install_package(package, target);
  if (!installed && installed.error().empty()) __builtin_trap();
  // Nothing beside the installation or above it, whatever the package held.
  if (names_in(parent) != std::vector<std::string>{"sayloom"}) __builtin_trap();
  if (names_in(root) != (std::vector<std::string>{"opt", "package.tar.gz"})) __builtin_trap();
  if (installed) check_installed(target.dir);
  return 0;
}
