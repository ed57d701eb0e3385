#include <gtest/gtest.h>

#include "support/signing_tools.hpp"
#include "support/test_app.hpp"
#include "updater/minisign.hpp"
#include "updater/package_check.hpp"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

struct Signed {
  TempDir dir;
  MinisignKeys keys = make_minisign_keys(dir.path() / "keys");
  MinisignKeys other = make_minisign_keys(dir.path() / "other");
  fs::path file = dir.path() / "package.tar.gz";
  std::string bytes = std::string("package bytes \x00\x01\x02 and more", 27);
  Signed() { write_text(file, bytes); }
};

std::string error_of(const updater::Outcome<void>& r) { return r ? std::string() : r.error(); }

std::string flip_last_byte(std::string s) {
  s.back() = static_cast<char>(s.back() ^ 0x01);
  return s;
}


}  // namespace

// Signatures made by the real minisign tool, prehashed ("ED", its default) and over the bytes
// ("Ed", its legacy form), verify with our check and answer the trusted comment; every altered
// part is refused at its own step.
TEST(MinisignVerify, RealSignaturesAndEveryTamperedPart) {
  Signed s;
  const auto key = minisign::parse_public_key(read_text(s.keys.public_key));
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(minisign::decode_public_key(s.keys.public_key_base64()).value().key, key->key);

  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed" : "ED");
    const std::string sig_text = minisign_sign(s.keys, s.file, "version:0.7.0", legacy);
    auto sig = minisign::parse_signature(sig_text);
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(sig->prehashed, !legacy);
    EXPECT_EQ(minisign::verify(*key, *sig, s.bytes), "version:0.7.0");
    EXPECT_EQ(minisign::decode_signature(base64_encode(sig_text)).value().signature, sig->signature);

    // Fed in pieces, as a download arrives.
    minisign::Verifier v(*key, *sig);
    for (std::size_t i = 0; i < s.bytes.size(); i += 5) v.update(std::string_view(s.bytes).substr(i, 5));
    EXPECT_EQ(v.finish(), "version:0.7.0");

    struct Row {
      const char* name;
      std::string message;
      std::string sig_text;
      std::string error;
    };
    const auto other_key_sig = minisign_sign(s.other, s.file, "version:0.7.0", legacy);
    const auto lines_of = [](const std::string& t, std::size_t i) {
      std::size_t start = 0;
      for (std::size_t k = 0; k < i; ++k) start = t.find('\n', start) + 1;
      return t.substr(start, t.find('\n', start) - start);
    };
    const std::vector<Row> rows = {
        {"flipped byte", flip_last_byte(s.bytes), sig_text, "the signature does not match the downloaded bytes"},
        {"shorter message", s.bytes.substr(1), sig_text, "the signature does not match the downloaded bytes"},
        {"other key", s.bytes, other_key_sig,
         "the signature was made with the key " + minisign::key_id_text(minisign::parse_signature(other_key_sig)->key_id) +
             ", not with the update key " + minisign::key_id_text(key->key_id)},
        {"trusted comment changed", s.bytes, replace_line(sig_text, 2, "trusted comment: version:9.9.9"),
         "the trusted comment's signature does not verify"},
        {"global signature of another file", s.bytes, replace_line(sig_text, 3, lines_of(other_key_sig, 3)),
         "the trusted comment's signature does not verify"},
    };
    for (const auto& r : rows) {
      auto parsed = minisign::parse_signature(r.sig_text);
      ASSERT_TRUE(parsed) << r.name << ": " << parsed.error();
      auto out = minisign::verify(*key, *parsed, r.message);
      ASSERT_FALSE(out) << r.name;
      EXPECT_EQ(out.error(), r.error) << r.name;
    }
  }
}

TEST(MinisignVerify, MalformedKeysAndSignaturesAreRefused) {
  Signed s;
  const std::string key_text = read_text(s.keys.public_key);
  const std::string sig_text = minisign_sign(s.keys, s.file, "version:0.7.0");
  EXPECT_FALSE(minisign::parse_public_key(""));
  EXPECT_FALSE(minisign::parse_public_key(key_text.substr(key_text.find('\n') + 1)));  // no comment line
  EXPECT_FALSE(minisign::parse_public_key(replace_line(key_text, 1, "RWQ")));
  EXPECT_FALSE(minisign::decode_public_key("not base64!"));
  EXPECT_FALSE(minisign::parse_signature(sig_text.substr(0, sig_text.rfind('\n', sig_text.size() - 2))));
  EXPECT_FALSE(minisign::parse_signature(replace_line(sig_text, 2, "comment: version:0.7.0")));
  EXPECT_FALSE(minisign::parse_signature(replace_line(sig_text, 1, base64_encode("Ex0123456789"))));
  EXPECT_FALSE(minisign::decode_signature(base64_encode("garbage")));
  // Windows line endings in the files are fine.
  std::string crlf;
  for (char c : sig_text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(minisign::parse_signature(crlf));
}

// The package check adds the version: the signed trusted comment must name the offered version.
TEST(MinisignVerify, PackageCheckRequiresTheSignedVersion) {
  Signed s;
  const std::string key = s.keys.public_key_base64();
  updater::Release offer;
  offer.version = *updater::Version::parse("0.7.0");
  struct Row {
    std::string comment;
    std::string error;  // empty: accepted
  };
  const std::vector<Row> rows = {
      {"version:0.7.0", ""},
      {"timestamp:1765800000\tversion:0.7.0\tfile:package.tar.gz", ""},
      {"version:0.6.0", "the update's signature could not be verified: the package is signed as version 0.6.0, but the "
                        "feed offers 0.7.0"},
      {"version:0.7.0-rc.1", "the update's signature could not be verified: the package is signed as version "
                             "0.7.0-rc.1, but the feed offers 0.7.0"},
      {"timestamp:1765800000 file:package.tar.gz", "the update's signature could not be verified: the signature names "
                                                    "no version"},
  };
  for (const auto& r : rows) {
    offer.signature = base64_encode(minisign_sign(s.keys, s.file, r.comment));
    auto out = updater::check_package(key, offer, s.bytes);
    if (r.error.empty()) EXPECT_TRUE(out) << r.comment << ": " << out.error();
    else EXPECT_EQ(error_of(out), r.error) << r.comment;
  }
  offer.signature = base64_encode(minisign_sign(s.keys, s.file, "version:0.7.0"));
  EXPECT_EQ(error_of(updater::check_package("", offer, s.bytes)),
            "the update's signature could not be verified: no update key is configured");
  EXPECT_EQ(error_of(updater::check_package(key, offer, flip_last_byte(s.bytes))),
            "the update's signature could not be verified: the signature does not match the downloaded bytes");
}
