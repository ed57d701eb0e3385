/*
 * Tests minisign key and signature parsing, one-shot and streamed verification, and
 * updater::check_package, using key pairs and signature files made by the signing helpers in a
 * temporary directory. Each altered or malformed input is matched to the exact error text of the
 * step that refuses it, and check_package prefixes those texts with its own lead-in. The last test
 * signs with libsodium directly and requires the streamed legacy check to give the same verdict as
 * crypto_sign_verify_detached on each crafted signature.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <cstring>

#include "support/signing_tools.hpp"
#include "support/test_app.hpp"
#include "updater/minisign.hpp"
#include "updater/package_check.hpp"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Members initialise in declaration order, so dir exists before the two independent key pairs are
// made under it and before file takes its path; the constructor then writes bytes to file.
struct Signed {
  TempDir dir;
  MinisignKeys keys = make_minisign_keys(dir.path() / "keys");
  MinisignKeys other = make_minisign_keys(dir.path() / "other");
  fs::path file = dir.path() / "package.tar.gz";
  // The explicit length keeps the embedded NUL byte and what follows it; the const char*
  // constructor alone would stop at that NUL.
  std::string bytes = std::string("package bytes \x00\x01\x02 and more", 27);
  Signed() { write_text(file, bytes); }
};

// Empty on success, so rows compare one string whether or not an error is expected.
std::string error_of(const updater::Outcome<void>& r) { return r ? std::string() : r.error(); }

// Takes a copy and toggles the low bit of its last byte, so the message keeps its length but
// differs; s must not be empty.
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
  // The key file's text and the bare Base64 key line must give the same raw key.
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
    // The whole signature file Base64-encoded, the form check_package receives, must decode to the
    // same signature bytes.
    EXPECT_EQ(minisign::decode_signature(base64_encode(sig_text)).value().signature, sig->signature);

    // Fed in pieces, as a download arrives.
    minisign::Verifier v(*key, *sig);
    // Five-byte slices; substr clamps the last one to what is left, so the length need not divide
    // by five.
    for (std::size_t i = 0; i < s.bytes.size(); i += 5) v.update(std::string_view(s.bytes).substr(i, 5));
    EXPECT_EQ(v.finish(), "version:0.7.0");

    struct Row {
      const char* name;
      std::string message;
      std::string sig_text;
      std::string error;
    };
    // Same file and comment under the other key pair, so its key id differs from key's.
    const auto other_key_sig = minisign_sign(s.other, s.file, "version:0.7.0", legacy);
    const auto lines_of = [](const std::string& t, std::size_t i) {
      std::size_t start = 0;
      for (std::size_t k = 0; k < i; ++k) start = t.find('\n', start) + 1;
      return t.substr(start, t.find('\n', start) - start);
    };
    // Each row alters one part and expects the error of the step that checks it: message against
    // signature, key id against key, trusted comment against global signature. The global
    // signature taken from the other key's file fails that last step even though the comment text
    // is unchanged.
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
    // Every altered text must still parse, so the refusal comes from verify and not from the
    // parser.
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
  // Cuts at the last newline before the final character, dropping the global signature line.
  EXPECT_FALSE(minisign::parse_signature(sig_text.substr(0, sig_text.rfind('\n', sig_text.size() - 2))));
  EXPECT_FALSE(minisign::parse_signature(replace_line(sig_text, 2, "comment: version:0.7.0")));
  // Decodes to bytes beginning with Ex, which is neither of the two forms, and far shorter than a
  // signature.
  EXPECT_FALSE(minisign::parse_signature(replace_line(sig_text, 1, base64_encode("Ex0123456789"))));
  EXPECT_FALSE(minisign::decode_signature(base64_encode("garbage")));
  // Windows line endings in the files are fine.
  std::string crlf;
  // Each \n becomes \r\n, so every line ends in a carriage return the parser must drop.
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
  // The version field may follow other tab-separated fields and must equal the offer exactly, so
  // 0.7.0-rc.1 differs from 0.7.0; a comment without a version field is refused.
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

// Empty and malformed Base64 lines are refused with their own texts before anything is decoded;
// the feed's signature reaches this from the network before any other check.
TEST(MinisignVerify, EmptyAndMalformedBase64LinesAreRefused) {
  Signed s;
  const std::string key_text = read_text(s.keys.public_key);
  const std::string sig_text = minisign_sign(s.keys, s.file, "version:0.7.0");
  // Reduces a parse result to its error text or "accepted", so rows compare plain strings.
  auto key_error = [](const std::string& text) {
    auto k = minisign::parse_public_key(text);
    return k ? std::string("accepted") : k.error();
  };
  auto sig_error = [](const std::string& text) {
    auto k = minisign::parse_signature(text);
    return k ? std::string("accepted") : k.error();
  };
  struct Row {
    const char* name;
    std::string error, expected;
  };
  // RWQfakeke has nine characters, not a multiple of four; A=== carries three padding signs where
  // Base64 allows at most two; blanks, inner padding and the URL-safe letters - and _ fall outside
  // the alphabet.
  const std::vector<Row> rows = {
      {"empty key line", key_error(replace_line(key_text, 1, "")), "the public key line is empty"},
      {"key line of blanks", key_error(replace_line(key_text, 1, "    ")), "the public key line is not Base64 text"},
      {"key line cut by one", key_error(replace_line(key_text, 1, "RWQfakeke")), "the public key line is not Base64 text"},
      {"padding inside the key line", key_error(replace_line(key_text, 1, "RW==RWRW")),
       "the public key line is not Base64 text"},
      {"URL-safe letters", key_error(replace_line(key_text, 1, "RW-_RW-_")), "the public key line is not Base64 text"},
      {"empty signature line", sig_error(replace_line(sig_text, 1, "")), "the signature line is empty"},
      {"signature line with a blank", sig_error(replace_line(sig_text, 1, "RWQ RWQ=")),
       "the signature line is not Base64 text"},
      {"empty global signature line", sig_error(replace_line(sig_text, 3, "")), "the global signature line is empty"},
      {"global signature line of three padding signs", sig_error(replace_line(sig_text, 3, "A===")),
       "the global signature line is not Base64 text"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.error, r.expected) << r.name;

  // The whole-blob decoders call empty or newline-only input not Base64, with no separate message
  // for empty input.
  EXPECT_EQ(minisign::decode_public_key("").error(), "the public key is not Base64 text");
  EXPECT_EQ(minisign::decode_signature("").error(), "the signature is not Base64 text");
  EXPECT_EQ(minisign::decode_signature("\n").error(), "the signature is not Base64 text");

  // Through the package check, as the feed's signature arrives.
  updater::Release offer;
  offer.version = *updater::Version::parse("0.7.0");
  offer.signature = base64_encode(replace_line(sig_text, 1, ""));
  EXPECT_EQ(error_of(updater::check_package(s.keys.public_key_base64(), offer, s.bytes)),
            "the update's signature could not be verified: the signature line is empty");
}

// The legacy form is checked as the bytes arrive, without keeping them; it must agree with
// libsodium's own check of the whole message, also on signatures made to slip through.
TEST(MinisignVerify, StreamedLegacyCheckAgreesWithLibsodium) {
  ASSERT_GE(sodium_init(), 0);
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  crypto_sign_keypair(pk.data(), sk.data());
  const std::string message = "package bytes, fed in pieces of seven";
  const auto* m = reinterpret_cast<const unsigned char*>(message.data());

  minisign::PublicKey key;
  key.key_id = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(key.key.data(), pk.data(), 32);
  // Wraps raw bytes with a real global signature over raw followed by the trusted comment, so that
  // step passes and raw alone decides the row.
  auto signed_as = [&](std::array<std::uint8_t, 64> raw) {
    minisign::Signature sig;
    sig.key_id = key.key_id;
    sig.signature = raw;
    sig.trusted_comment = "version:0.7.0";
    std::string global(raw.begin(), raw.end());
    global += sig.trusted_comment;
    crypto_sign_detached(sig.global_signature.data(), nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                         global.size(), sk.data());
    return sig;
  };
  std::array<std::uint8_t, 64> good{};
  // A correct signature of message: R in bytes 0 to 31, S in bytes 32 to 63.
  crypto_sign_detached(good.data(), nullptr, m, message.size(), sk.data());

  // S + L: the same point equation, but S is not below the group order.
  static constexpr std::array<std::uint8_t, 32> kL = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                      0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                                      0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Adds kL to the S half as little-endian numbers, byte by byte with carry; a carry out of the
  // top byte is dropped.
  auto plus_l = good;
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = plus_l[32 + i] + kL[i] + carry;
    plus_l[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  auto small_r = good;  // R = the neutral point, of small order
  std::fill(small_r.begin(), small_r.begin() + 32, 0);
  small_r[0] = 1;
  // flipped_r alters one bit of R, and flipped_s alters one bit of S, which starts at byte 32.
  auto flipped_r = good;
  flipped_r[5] ^= 0x20;
  auto flipped_s = good;
  flipped_s[40] ^= 0x01;
  std::array<std::uint8_t, 64> zero{};

  struct Row {
    const char* name;
    std::array<std::uint8_t, 64> raw;
    std::string message;
  };
  // Rows carry no expected verdict; libsodium's answer is the expectation.
  const std::vector<Row> rows = {
      {"valid", good, message},          {"other message", good, message + "!"}, {"S + L", plus_l, message},
      {"small-order R", small_r, message}, {"flipped R", flipped_r, message},    {"flipped S", flipped_s, message},
      {"all zero", zero, message},       {"empty message", good, ""},
  };
  for (const auto& r : rows) {
    const bool sodium = crypto_sign_verify_detached(r.raw.data(), reinterpret_cast<const unsigned char*>(r.message.data()),
                                                    r.message.size(), pk.data()) == 0;
    minisign::Verifier v(key, signed_as(r.raw));
    // Seven-byte pieces; for the empty message the loop never runs and finish sees no data.
    for (std::size_t i = 0; i < r.message.size(); i += 7) v.update(std::string_view(r.message).substr(i, 7));
    const auto ours = v.finish();
    EXPECT_EQ(ours.has_value(), sodium) << r.name << (ours ? "" : ": " + ours.error());
    // Keeps the comparison from passing when both checks refuse everything.
    if (std::string(r.name) == "valid") {
      EXPECT_TRUE(sodium);
    }
  }
}
