// Any bytes as a --player file: a player model or a population of segments, or a refusal in one line.
#include "model_fuzz_check.h"
#include "sim_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cd::fuzz::checkSettingsFile(data, size, "--player", cd::sim::parsePopulation);
  return 0;
}
