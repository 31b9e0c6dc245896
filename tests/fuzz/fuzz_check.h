// What every harness checks of a refusal: one line, which stays one line once it is printed.
#pragma once

#include <string_view>

#include "platform/text_file.h"

namespace cd::fuzz {

inline void checkMessage(std::string_view message) {
  if (message.find('\n') != std::string_view::npos) __builtin_trap();
  for (unsigned char c : escapeControls(message))
    if (c < 0x20 || c == 0x7f) __builtin_trap();
}

}  // namespace cd::fuzz
