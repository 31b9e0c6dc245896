// Any command line (the input's NUL-separated words): parsed into options, help, or a one-line
// refusal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "options.h"

// Each NUL ends a word, so "a", NUL, "b" gives two arguments, and a trailing NUL adds an empty
// one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Starts with one empty word, so back() is valid from the first byte and empty input still
  // passes one argument.
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  const cd::ParseResult r = cd::parseCommandLine(args);
  // Exactly one outcome must hold: none at all is as wrong as two at once.
  const int outcomes = (r.options ? 1 : 0) + (r.help ? 1 : 0) + (!r.error.empty() ? 1 : 0);
  if (outcomes != 1) __builtin_trap();
  if (!r.error.empty()) cd::fuzz::checkMessage(r.error);
  if (r.options) {
    const cd::PlayOptions& o = *r.options;
    if (o.fps < 1 || o.fps > 1000 || o.memoryMb < 1 || !o.ads.is_object() || !o.remoteConfig.is_object())
      __builtin_trap();
  }
  return 0;
}
