#pragma once
// The application's one error type. Every fallible operation returns Result<T>;
// what reaches the pages is the display text.
#include <expected>
#include <string>
#include <system_error>

enum class AppErrorKind {
  Audio,
  Whisper,
  Parakeet,
  ModelNotLoaded,
  ModelDownload,
  Recording,
  Paste,
  Hotkey,
  Io,
  Network,
  Auth,
  Cloud,
  Provider,
  Settings,
};

class AppError {
public:
  AppError(AppErrorKind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

  static AppError audio(std::string t) { return {AppErrorKind::Audio, std::move(t)}; }
  static AppError whisper(std::string t) { return {AppErrorKind::Whisper, std::move(t)}; }
  static AppError parakeet(std::string t) { return {AppErrorKind::Parakeet, std::move(t)}; }
  static AppError model_not_loaded() { return {AppErrorKind::ModelNotLoaded, {}}; }
  static AppError model_download(std::string t) { return {AppErrorKind::ModelDownload, std::move(t)}; }
  static AppError recording(std::string t) { return {AppErrorKind::Recording, std::move(t)}; }
  static AppError paste(std::string t) { return {AppErrorKind::Paste, std::move(t)}; }
  static AppError hotkey(std::string t) { return {AppErrorKind::Hotkey, std::move(t)}; }
  // An I/O error carries the operating system's own message as its payload.
  static AppError io(std::string os_message) { return {AppErrorKind::Io, std::move(os_message)}; }
  static AppError io(const std::error_code& ec) { return {AppErrorKind::Io, io_message(ec)}; }
  // A network error carries the HTTP client's message as its payload.
  static AppError network(std::string client_message) { return {AppErrorKind::Network, std::move(client_message)}; }
  static AppError auth(std::string t) { return {AppErrorKind::Auth, std::move(t)}; }
  static AppError cloud(std::string t) { return {AppErrorKind::Cloud, std::move(t)}; }
  static AppError provider(std::string t) { return {AppErrorKind::Provider, std::move(t)}; }
  static AppError settings(std::string t) { return {AppErrorKind::Settings, std::move(t)}; }

  AppErrorKind kind() const { return kind_; }
  const std::string& payload() const { return payload_; }

  // "Audio error: …", "Model not loaded", and so on. Never fails.
  std::string display() const;

  // The OS message for an error code, as the Io variant shows it ("No such file or directory (os error 2)").
  static std::string io_message(const std::error_code& ec);

  bool operator==(const AppError&) const = default;

private:
  AppErrorKind kind_;
  std::string payload_;
};

template <typename T>
using Result = std::expected<T, AppError>;

using VoidResult = Result<void>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected<AppError>(std::move(e)); }

// Serialises as a JSON string holding the display text (command results).
#include <nlohmann/json_fwd.hpp>
void to_json(nlohmann::json& j, const AppError& e);
