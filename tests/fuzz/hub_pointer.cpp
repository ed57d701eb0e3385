// A model-hub pointer file, fetched before a download to learn the file's SHA-256.
#include "fuzz_input.hpp"
#include "net/model_hub.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)model_hub::parse_pointer_sha256(fuzz::as_text(data, size));
  return 0;
}
