/*
 * A failure is built through one factory per kind and carried as a kind plus its message.
 * InferResult pairs a value with it through std::expected, and infer_fail wraps one for returning.
 */
#pragma once
// The error of every parakeet-core operation: a variant and its text; displayed with a fixed prefix.
#include <expected>
#include <string>

namespace parakeet_core {

enum class InferenceErrorKind { Io, OnnxRuntime, Audio, Model, Tokenizer, Config };

class InferenceError {
public:
  InferenceError(InferenceErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  static InferenceError io(std::string m) { return {InferenceErrorKind::Io, std::move(m)}; }
  static InferenceError onnx_runtime(std::string m) { return {InferenceErrorKind::OnnxRuntime, std::move(m)}; }
  static InferenceError audio(std::string m) { return {InferenceErrorKind::Audio, std::move(m)}; }
  static InferenceError model(std::string m) { return {InferenceErrorKind::Model, std::move(m)}; }
  static InferenceError tokenizer(std::string m) { return {InferenceErrorKind::Tokenizer, std::move(m)}; }
  static InferenceError config(std::string m) { return {InferenceErrorKind::Config, std::move(m)}; }

  InferenceErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // "Config error: vocab.txt not found in …" and so on.
  std::string display() const;

  // Two errors compare equal only when both the kind and the message match.
  bool operator==(const InferenceError&) const = default;

private:
  InferenceErrorKind kind_;
  std::string message_;
};

// Every parakeet-core result type is this alias, so callers test it and read error() the same way
// everywhere.
template <typename T>
using InferResult = std::expected<T, InferenceError>;

// Lets any function returning an InferResult<T> fail in one expression, since
// std::unexpected<InferenceError> converts to each such std::expected.
inline std::unexpected<InferenceError> infer_fail(InferenceError e) {
  return std::unexpected<InferenceError>(std::move(e));
}

}  // namespace parakeet_core
