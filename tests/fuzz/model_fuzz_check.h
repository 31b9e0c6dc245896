// What the harnesses of the simulation's settings files check: a file is refused in one line, or
// read into settings that read back, as a run's record keeps them, into the same settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "options.h"

namespace cd::fuzz {

// `parse(json, file, error)` gives an optional of settings with toJson().
template <class Parse>
void checkSettingsFile(const std::uint8_t* data, std::size_t size, const char* option, Parse parse) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto j = parseJsonObject(text, std::string(option) + " fuzz.json", error);
  if (!j) {
    checkMessage(error);
    return;
  }
  error.clear();
  const auto settings = parse(*j, std::string(option) + " fuzz.json", error);
  if (!settings) {
    checkMessage(error);
    return;
  }
  // As a run's record writes them and reads them back.
  const auto written = settings->toJson();
  const auto again = parse(nlohmann::json(written), "record", error);
  if (!again || again->toJson() != written) __builtin_trap();
}

}  // namespace cd::fuzz
