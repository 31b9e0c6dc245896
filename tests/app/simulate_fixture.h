// What the tests of `citydrive simulate` share: the command run in-process, a quick player model,
// and files read whole.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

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

// How a run of the program ended when killed at one of its system calls.
struct KilledRun {
  bool killed;  // the kill came before the run ended
  int status;   // system()'s status, for a run that ended on its own
};

// Runs `bin simulate` + `command` under strace, killed at the `n`-th `call`, its standard error
// into `err`. The leak checker cannot run under a tracer: it is off for these runs.
inline KilledRun simulateKilledAt(const std::string& bin, const std::string& call, int n, const std::string& command,
                                  const std::filesystem::path& err) {
  const std::string traced = "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=" + call + " -e inject=" +
                             call + ":signal=SIGKILL:when=" + std::to_string(n) + " " + bin + " simulate" + command +
                             " >/dev/null 2>" + err.string();
  const int rc = std::system(traced.c_str());
  return {WIFSIGNALED(rc) || (WIFEXITED(rc) && WEXITSTATUS(rc) == 128 + SIGKILL), rc};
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
