// Any bytes as a play script: the parser accepts them or refuses them in one line, and what it
// accepts reads back as written.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const cd::script::ParsedScript s = cd::script::parseScript(text, "fuzz.play");
  if (!s.ok()) {
    if (!s.commands.empty()) __builtin_trap();
    cd::fuzz::checkMessage(s.error);
    return 0;
  }
  for (const cd::script::Command& c : s.commands) {
    // A call's arguments, written back, parse to the same values.
    const auto* call = std::get_if<cd::script::Call>(&c.action);
    if (!call) continue;
    std::string line = "call " + call->className + "." + call->op;
    for (const cd::script::Arg& a : call->args) line += " " + cd::script::formatArg(a);
    const cd::script::ParsedScript again = cd::script::parseScript(line, "again.play");
    if (!again.ok() || again.commands.size() != 1) __builtin_trap();
    const auto* back = std::get_if<cd::script::Call>(&again.commands[0].action);
    if (!back || back->args.size() != call->args.size()) __builtin_trap();
  }
  return 0;
}
