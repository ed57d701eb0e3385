/*
 * Test helpers that drive real command-line tools and do small file chores. run_program spawns a
 * program found through PATH, with stdin from /dev/null and stdout and stderr sharing one log
 * file. The minisign and openssl helpers build on it and turn a non-zero exit into an exception
 * carrying the log's text. read_text, write_text, base64_encode and replace_line prepare and alter
 * the files those tools read and write, such as a signature file with one line changed.
 */
#include "support/signing_tools.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sodium.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

int run_program(const std::vector<std::string>& args, const fs::path& output) {
  std::vector<char*> argv;
  // posix_spawnp wants a null-terminated char* array; these pointers point into args, which the
  // caller holds for the whole call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty path sends the output to /dev/null; a named file is created or truncated with
  // owner-only permissions.
  const std::string out = output.empty() ? std::string("/dev/null") : output.string();
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Descriptor 2 becomes a copy of the just-opened descriptor 1, so errors land in the same log
  // and a thrown message shows everything the tool printed.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // -1 covers three cases: the spawn failed, the wait failed, or the child ended by a signal
  // rather than by exiting.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_text(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string base64_encode(std::string_view bytes) {
  // For 4 input bytes the original, padded variant needs 8 characters plus the NUL, so the buffer
  // starts 9 long and is returned as 8.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  // Splits on '\n'. A trailing newline adds no empty last line because the loop stops once start
  // reaches the end, so "a\nb\n" gives two lines. Empty text gives no lines, and at() then throws
  // std::out_of_range, as it does for any index past the last line.
  for (std::size_t start = 0; start < text.size();) {
    const auto nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

MinisignKeys make_minisign_keys(const fs::path& dir) {
  fs::create_directories(dir);
  MinisignKeys k{dir / "update.pub", dir / "update.key"};
  // -f lets a later call overwrite a pair already in dir, and -W skips the password, so nothing
  // has to be typed on stdin, which is /dev/null.
  if (run_program({"minisign", "-G", "-f", "-W", "-p", k.public_key.string(), "-s", k.secret_key.string()},
                  dir / "minisign-keygen.log") != 0)
    throw std::runtime_error("minisign -G failed: " + read_text(dir / "minisign-keygen.log"));
  return k;
}

std::string minisign_sign(const MinisignKeys& keys, const fs::path& file, const std::string& trusted_comment,
                          bool legacy) {
  // Legacy and prehashed signatures get distinct names, so both can sit beside the same file.
  const fs::path sig = file.string() + (legacy ? ".legacy.minisig" : ".minisig");
  std::vector<std::string> argv = {"minisign", "-S", "-s", keys.secret_key.string(), "-m", file.string(),
                                   "-x", sig.string(), "-t", trusted_comment};
  // Puts -l directly after -S.
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  const fs::path log = file.string() + ".sign.log";
  if (run_program(argv, log) != 0) throw std::runtime_error("minisign -S failed: " + read_text(log));
  return read_text(sig);
}

TlsFiles make_loopback_certificate(const fs::path& dir) {
  fs::create_directories(dir);
  TlsFiles t{dir / "loopback.crt", dir / "loopback.key"};
  const fs::path log = dir / "openssl.log";
  if (run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", t.key.string(), "-out", t.certificate.string(), "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-addext",
                   "basicConstraints=critical,CA:TRUE"},
                  log) != 0)
    throw std::runtime_error("openssl req failed: " + read_text(log));
  return t;
}

}  // namespace testing_support
