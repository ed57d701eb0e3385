/*
 * Prefixes the message with its kind's wording. The return after the switch is reached only for a
 * kind value outside the six enumerators, and it gives the bare message.
 */
#include "parakeet-core/inference_error.hpp"

namespace parakeet_core {

std::string InferenceError::display() const {
  switch (kind_) {
    case InferenceErrorKind::Io: return "IO error: " + message_;
    case InferenceErrorKind::OnnxRuntime: return "ONNX Runtime error: " + message_;
    case InferenceErrorKind::Audio: return "Audio processing error: " + message_;
    case InferenceErrorKind::Model: return "Model error: " + message_;
    case InferenceErrorKind::Tokenizer: return "Tokenizer error: " + message_;
    case InferenceErrorKind::Config: return "Config error: " + message_;
  }
  return message_;
}

}  // namespace parakeet_core
