// Any bytes as an --ads or --remote-config file: read into settings or refused in one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "options.h"
#include "platform/sdk/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto j = cd::parseJsonObject(text, "--ads fuzz.json", error);
  if (!j) {
    cd::fuzz::checkMessage(error);
    return 0;
  }
  error.clear();
  if (!cd::sdk::parseAdsSettings(*j, "fuzz.json", error)) cd::fuzz::checkMessage(error);
  error.clear();
  if (!cd::sdk::parseRemoteConfig(*j, "fuzz.json", cd::sdk::FetchOutcome::Success, error))
    cd::fuzz::checkMessage(error);
  return 0;
}
