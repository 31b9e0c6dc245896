// The CPUs `simulate` uses by default: a cgroup's quota read from fixture trees laid out as /proc and
// /sys/fs/cgroup are, and a run under a narrowed affinity naming the threads it used.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "cpu_count.h"
#include "temp_dir.h"

namespace cd {
namespace {

namespace fs = std::filesystem;

// Checks how the number of CPUs a process may use is worked out, first on made-up cgroup trees and
// then on a real run. A table row lists the files to write under a temporary root and the quota
// expected from them; the parameterised test lays them out and calls `cgroupCpuQuota` on that
// root. The last test calls the same function without a root, so it reads the machine's own
// limits, and uses the answer to predict the thread count that a `simulate` run pinned to two CPUs
// prints.
struct QuotaCase {
  const char* name;
  // Paths are written without a leading slash because joining `dir_` with an absolute path would
  // drop `dir_` and point at the real /proc or /sys.
  std::map<std::string, std::string> files;  // path under the fixture's root -> content
  // In CPUs, quota divided by period; `nullopt` stands for no limit as well as for files that are
  // absent or can't be parsed.
  std::optional<double> quota;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in messages instead
// of the struct's raw bytes.
void PrintTo(const QuotaCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kV2Mount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// The memory mount comes before the cpu one, so taking the first `cgroup` line would pick the
// wrong controller. The cpu mount point has a comma in its own name.
constexpr const char* kV1Mounts =
    "30 25 0:26 / /sys/fs/cgroup ro - tmpfs tmpfs ro,mode=755\n"
    "33 30 0:29 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
    "34 30 0:30 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n";

// 200000 over 100000 gives 2.0. In a nested tree the ancestors count too: max, 1.5 and 8.0 along
// one path give 1.5.
const QuotaCase kQuotaCases[] = {
    {"V2LimitAtTheTop",
     {{"proc/self/cgroup", "0::/\n"}, {"proc/self/mountinfo", kV2Mount}, {"sys/fs/cgroup/cpu.max", "200000 100000\n"}},
     2.0},
    {"V2NoLimit",
     {{"proc/self/cgroup", "0::/\n"}, {"proc/self/mountinfo", kV2Mount}, {"sys/fs/cgroup/cpu.max", "max 100000\n"}},
     std::nullopt},
    // A pod's limit sits on the pod's cgroup, the container's own says max: the lower one counts.
    {"V2ParentLimitsTheChild",
     {{"proc/self/cgroup", "0::/kubepods/pod1/c1\n"},
      {"proc/self/mountinfo", kV2Mount},
      {"sys/fs/cgroup/kubepods/pod1/c1/cpu.max", "max 100000\n"},
      {"sys/fs/cgroup/kubepods/pod1/cpu.max", "150000 100000\n"},
      {"sys/fs/cgroup/kubepods/cpu.max", "800000 100000\n"}},
     1.5},
    {"V2Unreadable",
     {{"proc/self/cgroup", "0::/\n"}, {"proc/self/mountinfo", kV2Mount}, {"sys/fs/cgroup/cpu.max", "lots\n"}},
     std::nullopt},
    {"V1CpuControllerMount",
     {{"proc/self/cgroup", "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n"},
      {"proc/self/mountinfo", kV1Mounts},
      {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "50000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"},
      // The memory controller's files are not the cpu controller's.
      {"sys/fs/cgroup/memory/docker/abc/cpu.cfs_quota_us", "10000\n"},
      {"sys/fs/cgroup/memory/docker/abc/cpu.cfs_period_us", "100000\n"}},
     0.5},
    {"V1NoQuota",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/\n"},
      {"proc/self/mountinfo", kV1Mounts},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
     std::nullopt},
    // A container's mount shows its own cgroup as the top, under the host's path for it.
    {"V1MountRootIsTheContainersCgroup",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/kubepods/pod1/c1\n"},
      {"proc/self/mountinfo", "34 30 0:30 /kubepods/pod1/c1 /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpuacct,cpu\n"},
      {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "300000\n"},
      {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
     3.0},
    // Both hierarchies mounted: the lower quota of the two.
    {"HybridTakesTheLower",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/\n0::/\n"},
      {"proc/self/mountinfo", std::string(kV1Mounts) + "35 30 0:31 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "400000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/unified/cpu.max", "250000 100000\n"}},
     2.5},
    {"MountPointWithASpace",
     {{"proc/self/cgroup", "0::/\n"},
      {"proc/self/mountinfo", "30 25 0:26 / /sys/fs/my\\040cgroup rw - cgroup2 cgroup2 rw\n"},
      {"sys/fs/my cgroup/cpu.max", "100000 100000\n"}},
     1.0},
    {"NoCgroupFiles", {}, std::nullopt},
};

// `WithParamInterface` adds just the parameter; `TestWithParam` would bring in a second
// `::testing::Test` base beside the one from `TempDirTest`.
class CgroupQuotaTest : public TempDirTest, public ::testing::WithParamInterface<QuotaCase> {};

TEST_P(CgroupQuotaTest, ReadsTheLowestQuotaOfTheProcesssCgroup) {
  for (const auto& [path, content] : GetParam().files) {
    // The files lie several directories deep, so the parents must exist before the write.
    // NoCgroupFiles skips the loop and leaves the root empty.
    fs::create_directories((dir_ / path).parent_path());
    write(path, content);
  }
  std::optional<double> quota = cgroupCpuQuota(dir_);
  // Fatal, so below this line both optionals are filled or both are empty. The -1 in the message
  // means no quota was found.
  ASSERT_EQ(quota.has_value(), GetParam().quota.has_value()) << (quota ? *quota : -1);
  if (quota) {
    EXPECT_DOUBLE_EQ(*quota, *GetParam().quota);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CgroupQuotaTest, ::testing::ValuesIn(kQuotaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `status` is what `pclose` returned, a wait status and not a plain exit code; 0 means a clean
// exit, and -1 is also what a failed `popen` leaves.
struct Shell {
  int status;
  std::string out;
};

Shell shell(const std::string& command) {
  Shell r{-1, ""};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  // Reads to end of file before `pclose`, since closing the pipe early could kill a command that
  // is still writing. The length is passed because `buf` has no terminator.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

class JobsDefaultTest : public TempDirTest {};

// Two CPUs of the machine's many: the run plays on two threads unless told otherwise.
TEST_F(JobsDefaultTest, ARunUnderANarrowedAffinityUsesItsCpus) {
  const char* bin = std::getenv("CITYDRIVE_BIN");
  // Fatal because `bin` is joined into a string below, which a null pointer must not reach.
  ASSERT_NE(bin, nullptr);
  // A deviation of 0 with equal bounds pins each player to one session of 1.2 minutes, which keeps
  // the run short.
  std::string player = write("player.json", R"({"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
                                                "minutesPerSession": {"mean": 1.2, "sd": 0, "min": 1.2, "max": 1.2}})");
  std::optional<double> quota = cgroupCpuQuota();
  // The test may itself run under a quota, so two CPUs is a ceiling. A quota of 1.5 rounds up to
  // 2, 0.5 to 1, and 8 is cut to 2; the 1e-9 keeps a value a hair above 1 from becoming 2.
  int expected = quota ? std::min(2, std::max(1, static_cast<int>(std::ceil(*quota - 1e-9)))) : 2;
  std::string run = std::string("taskset -c 0,1 ") + bin + " simulate --players 3 --days 1 --player " + player;

  Shell narrowed = shell(run + " --out " + (dir_ / "a").string());
  ASSERT_EQ(narrowed.status, 0) << narrowed.out;
  // Stops at "thread" so that it matches both "1 thread" and "2 threads".
  EXPECT_NE(narrowed.out.find(" on " + std::to_string(expected) + " thread"), std::string::npos) << narrowed.out;

  // Three jobs exceed the two pinned CPUs, so the figure can't have come from the affinity.
  Shell told = shell(run + " --jobs 3 --out " + (dir_ / "b").string());
  ASSERT_EQ(told.status, 0) << told.out;
  EXPECT_NE(told.out.find(" on 3 threads"), std::string::npos) << told.out;
}

}  // namespace
}  // namespace cd
