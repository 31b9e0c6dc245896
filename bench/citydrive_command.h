// The citydrive command built beside the benchmarks, for those that run it as a process.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace cd {

// The path of build/<preset>/citydrive beside this benchmark binary, or empty.
inline std::string citydriveCommand() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  std::filesystem::path cmd = self.parent_path().parent_path() / "citydrive";
  return std::filesystem::exists(cmd, ec) ? cmd.string() : std::string();
}

}  // namespace cd
