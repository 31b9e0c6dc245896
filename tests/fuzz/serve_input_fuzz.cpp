// Any message a page could send `citydrive serve`: an input within its bounds, or a refusal whose
// reason fits a WebSocket close frame; never a throw.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "serve_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view message(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::optional<cd::serve::PageInput> input = cd::serve::parseInput(message, error);
  if (input.has_value() == !error.empty()) __builtin_trap();
  if (!input) {
    cd::fuzz::checkMessage(error);
    if (error.size() > 100) __builtin_trap();  // "bad message: " and it fit a close frame's 123 bytes
    return 0;
  }
  if (size > cd::serve::kMaxInputBytes) __builtin_trap();
  if (const auto* d = std::get_if<cd::serve::DragInput>(&*input))
    if (!std::isfinite(d->x) || !std::isfinite(d->y)) __builtin_trap();
  if (const auto* t = std::get_if<cd::serve::TiltInput>(&*input))
    if (!(t->value >= -1 && t->value <= 1)) __builtin_trap();
  return 0;
}
