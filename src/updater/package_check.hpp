#pragma once
// The check of a downloaded package against the update key, fed as the bytes arrive: the minisign
// signature (key id, signature over the bytes, global signature), then the version that the
// signed trusted comment names ("version:<v>"), which must be the one the feed offers, so that
// an older signed package cannot be passed off as a new one.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "updater/feed.hpp"
#include "updater/minisign.hpp"

namespace updater {

inline constexpr std::string_view kSignatureFailedPrefix = "the update's signature could not be verified: ";

// The value of the "version:" field of a trusted comment (fields separated by blanks or tabs).
std::optional<std::string> trusted_comment_version(std::string_view comment);

class PackageCheck {
public:
  // Fails when the key or the feed's signature cannot be read, or the key ids differ.
  static Outcome<PackageCheck> start(std::string_view public_key_base64, const Release& release);

  void update(std::string_view bytes) { verifier_->update(bytes); }
  Outcome<void> finish();

private:
  PackageCheck(std::unique_ptr<minisign::Verifier> v, Version offered)
      : verifier_(std::move(v)), offered_(std::move(offered)) {}
  std::unique_ptr<minisign::Verifier> verifier_;
  Version offered_;
};

// The whole package at once.
Outcome<void> check_package(std::string_view public_key_base64, const Release& release, std::string_view bytes);

}  // namespace updater
