// Any bytes as a --tuning file: game values to change, or a refusal in one line.
#include "model_fuzz_check.h"
#include "sim_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cd::fuzz::checkSettingsFile(data, size, "--tuning", cd::sim::parseTuning);
  return 0;
}
