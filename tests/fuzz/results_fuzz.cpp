// Any bytes as a file of a result folder: its first byte picks which (a line of sessions.jsonl,
// manifest.json, run.json, or an outcome as a record keeps it), the rest is the file. Each is read
// or refused in one line, and what is read is exactly what a run writes of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/text_file.h"
#include "result_folder.h"
#include "sim_results.h"
#include "sim_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  switch (data[0] % 4) {
    case 0: {
      const auto r = cd::sim::parseSessionLine(text, error);
      if (!r) {
        cd::fuzz::checkMessage(error);
      } else if (r->toJson().dump() != text) {
        __builtin_trap();
      }
      break;
    }
    case 1:
      for (auto kind : {cd::sim::FolderKind::Simulation, cd::sim::FolderKind::Comparison, cd::sim::FolderKind::Sweep})
        if (!cd::sim::parseManifest(text, kind, "manifest.json", error)) cd::fuzz::checkMessage(error);
      break;
    case 2: {
      const auto record = cd::sim::parseRunRecord(text, cd::sim::FolderKind::Simulation, "run.json", error);
      if (!record) {
        cd::fuzz::checkMessage(error);
        break;
      }
      if (!record->contains("options")) break;
      const auto options = cd::sim::optionsFromJson((*record)["options"], "run.json: options", error);
      if (!options) {
        cd::fuzz::checkMessage(error);
      } else if (cd::sim::optionsJson(*options) != (*record)["options"]) {
        __builtin_trap();
      }
      break;
    }
    case 3: {
      const std::string kept = cd::sim::boundedOutcome(text);
      if (kept.size() > cd::sim::kMaxOutcome || cd::firstInvalidUtf8(kept) != std::string_view::npos ||
          cd::escapeControls(kept) != kept || cd::sim::boundedOutcome(kept) != kept)
        __builtin_trap();
      break;
    }
  }
  return 0;
}
