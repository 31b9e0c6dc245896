// Any text as a sweep's `--vary NAME=FROM:TO:STEP`: a range of values, or a refusal in one line. A
// range has from 1 to kMaxSweepRuns values, rising, each the number its text reads as.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "sim_sweep.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto v = cd::sim::parseVary(text, error);
  if (!v) {
    cd::fuzz::checkMessage(error);
    return 0;
  }
  if (v->values.empty() || v->values.size() > cd::sim::kMaxSweepRuns || v->shown.size() != v->values.size() ||
      v->text != text)
    __builtin_trap();
  for (std::size_t i = 0; i < v->values.size(); ++i) {
    if (std::stod(v->shown[i]) != v->values[i]) __builtin_trap();
    if (i > 0 && !(v->values[i] > v->values[i - 1])) __builtin_trap();
  }
  return 0;
}
