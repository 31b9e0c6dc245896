#include "cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace cd {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines(const fs::path& path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) out.push_back(line);
  return out;
}

std::vector<std::string> words(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::istringstream s(text);
  for (std::string w; std::getline(s, w, sep);) out.push_back(w);
  return out;
}

// mountinfo writes a space, tab, newline or backslash in a path as a three-digit octal escape.
std::string unescape(const std::string& s) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<long long> number(const std::string& s) {
  if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoll(s);
}

std::optional<double> ratio(std::optional<long long> quota, std::optional<long long> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

// cgroup v2: "max 100000" sets no quota, "150000 100000" one and a half CPUs.
std::optional<double> quotaV2(const fs::path& dir) {
  std::vector<std::string> l = lines(dir / "cpu.max");
  if (l.empty()) return std::nullopt;
  std::vector<std::string> w = words(l[0], ' ');
  if (w.size() != 2) return std::nullopt;
  return ratio(number(w[0]), number(w[1]));
}

// cgroup v1: a quota of -1 sets none.
std::optional<double> quotaV1(const fs::path& dir) {
  std::vector<std::string> q = lines(dir / "cpu.cfs_quota_us"), p = lines(dir / "cpu.cfs_period_us");
  if (q.empty() || p.empty()) return std::nullopt;
  return ratio(number(q[0]), number(p[0]));
}

struct Mount {
  std::string root;   // the path inside the hierarchy that is mounted
  fs::path point;     // where it is mounted
};

// The cgroup v2 mount, or the v1 mount that carries the cpu controller.
std::optional<Mount> cgroupMount(const std::vector<std::string>& mountinfo, bool v2) {
  for (const std::string& line : mountinfo) {
    std::vector<std::string> f = words(line, ' ');
    auto dash = std::find(f.begin(), f.end(), "-");
    if (dash == f.end() || f.size() < 5 || f.end() - dash < 4) continue;
    const std::string& type = dash[1];
    if (v2 ? type != "cgroup2" : type != "cgroup") continue;
    if (!v2) {
      std::vector<std::string> opts = words(dash[3], ',');
      if (std::find(opts.begin(), opts.end(), "cpu") == opts.end()) continue;
    }
    return Mount{unescape(f[3]), unescape(f[4])};
  }
  return std::nullopt;
}

// The lowest quota from the process's cgroup up to the top of the mount.
std::optional<double> lowestQuota(const fs::path& root, const Mount& m, const std::string& cgroup, bool v2) {
  // Inside the mount the process's cgroup is its path less the mount's root; a path outside the
  // mounted part (as a cgroup namespace can show) leaves only the mount's top to read.
  std::string rel;
  std::string top = m.root == "/" ? "" : m.root;
  if (cgroup.compare(0, top.size(), top) == 0 && (cgroup.size() == top.size() || cgroup[top.size()] == '/'))
    rel = cgroup.substr(top.size());
  // Every level from the top of the mount down to the process's own cgroup.
  std::vector<fs::path> levels{root / m.point.relative_path()};
  for (const std::string& part : words(rel, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      levels.resize(1);
      break;
    }
    levels.push_back(levels.back() / part);
  }
  std::optional<double> lowest;
  for (const fs::path& dir : levels) {
    std::optional<double> q = v2 ? quotaV2(dir) : quotaV1(dir);
    if (q && (!lowest || *q < *lowest)) lowest = q;
  }
  return lowest;
}

}  // namespace

std::optional<double> cgroupCpuQuota(const fs::path& root) {
  std::vector<std::string> mountinfo = lines(root / "proc/self/mountinfo");
  std::optional<double> lowest;
  for (const std::string& line : lines(root / "proc/self/cgroup")) {
    // "hierarchy:controllers:path"; v2's line is "0::path".
    auto first = line.find(':');
    auto second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
    if (!v2) {
      std::vector<std::string> c = words(controllers, ',');
      if (std::find(c.begin(), c.end(), "cpu") == c.end()) continue;
    }
    std::optional<Mount> m = cgroupMount(mountinfo, v2);
    if (!m) continue;
    std::optional<double> q = lowestQuota(root, *m, path, v2);
    if (q && (!lowest || *q < *lowest)) lowest = q;
  }
  return lowest;
}

std::optional<int> affinityCpus() {
  // The set is sized for the machine's possible CPUs; a kernel with more refuses a small one.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
    if (!set) return std::nullopt;
    std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
    CPU_ZERO_S(size, set);
    int status = sched_getaffinity(0, size, set);
    int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
    int error = errno;
    CPU_FREE(set);
    if (status == 0) return count > 0 ? std::optional<int>(count) : std::nullopt;
    if (error != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

int usableCpus() {
  int cpus = affinityCpus().value_or(static_cast<int>(std::thread::hardware_concurrency()));
  if (std::optional<double> quota = cgroupCpuQuota()) {
    // A quota of 1.5 CPUs still has work for two threads: only the last is throttled.
    cpus = std::min(cpus, static_cast<int>(std::ceil(*quota - 1e-9)));
  }
  return std::max(1, cpus);
}

}  // namespace cd
