#pragma once
// The real signing and certificate tools the updater tests use: minisign for a key pair made in
// the test and its signatures, openssl for a loopback server certificate. Nothing private is kept
// outside the test's temporary folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Runs a program (looked up in PATH) with its arguments; the exit status, or -1 when it could
// not be started. Its output goes to the file given, or is dropped.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& output = {});

std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, std::string_view text);
std::string base64_encode(std::string_view bytes);

// The text with its line `index` (0-based) replaced, every line ending in "\n" (to alter one
// part of a signature file).
std::string replace_line(const std::string& text, std::size_t index, const std::string& line);

struct MinisignKeys {
  std::filesystem::path public_key, secret_key;
  // Base64 of the public-key file, the form the updater configuration carries.
  std::string public_key_base64() const { return base64_encode(read_text(public_key)); }
};

// A fresh key pair without a password in dir.
MinisignKeys make_minisign_keys(const std::filesystem::path& dir);

// Signs file and answers the signature file's text. Prehashed ("ED", minisign's default) or,
// with legacy, over the bytes themselves ("Ed").
std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, const std::string& trusted_comment,
                          bool legacy = false);

// A self-signed certificate for 127.0.0.1 (its own CA) and its key.
struct TlsFiles {
  std::filesystem::path certificate, key;
};
TlsFiles make_loopback_certificate(const std::filesystem::path& dir);

}  // namespace testing_support
