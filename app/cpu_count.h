// How many CPUs this process may use: the CPUs its affinity allows, lowered to its cgroup's CPU
// quota, as a container's CPU limit or a batch system's allocation sets them. The machine's core
// count is only the last resort.
#pragma once

#include <filesystem>
#include <optional>

namespace cd {

// The CPU quota of the cgroup the process is in, in CPUs (200000/100000 is 2), the lowest of the
// cgroup and its parents; none when no level sets one. Reads `root`/proc/self/cgroup and
// `root`/proc/self/mountinfo, and the cgroup files under the mount points they name (relative to
// `root`): cgroup v2's cpu.max, or v1's cpu.cfs_quota_us and cpu.cfs_period_us.
std::optional<double> cgroupCpuQuota(const std::filesystem::path& root = "/");

// The number of CPUs in this process's affinity mask; none when it cannot be read.
std::optional<int> affinityCpus();

// What `--jobs` defaults to: the affinity's CPUs, at most the quota rounded up, and at least 1.
int usableCpus();

}  // namespace cd
