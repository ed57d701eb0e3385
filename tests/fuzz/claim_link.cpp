// "sayloom://" links handed over by the browser or a second launch.
#include "claim/claim_link.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)claim::parse_claim_token(fuzz::as_text(data, size));
  return 0;
}
