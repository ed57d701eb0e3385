// vocab.txt comes from the model host without a digest.
#include "fuzz_input.hpp"
#include "parakeet-core/vocab.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto vocab = parakeet_core::parse_vocab(fuzz::as_text(data, size));
  if (vocab && vocab->size() > parakeet_core::kMaxTokenId + 1) __builtin_trap();
  return 0;
}
