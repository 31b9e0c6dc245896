// What the tests of `citydrive simulate` share: the command run in-process, a quick player model,
// and files read whole.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "simulate.h"
#include "temp_dir.h"

namespace cd {

struct SimResult {
  int status;
  std::string out, err;
};

inline SimResult simulate(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = simulateCommand(args, out, err);
  return {status, out.str(), err.str()};
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class SimulateTest : public TempDirTest {
 protected:
  // Short sessions, one a day, so a run takes seconds.
  std::string quickPlayer() {
    return write("player.json", R"({"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
                                    "minutesPerSession": {"mean": 1.5, "sd": 0.3, "min": 1.2, "max": 2}})");
  }
  std::vector<std::string> run(const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> a{"--players", "3", "--days", "2", "--seed", "11", "--player", quickPlayer(),
                               "--out", (dir_ / out).string()};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
};

}  // namespace cd
