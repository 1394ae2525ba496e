// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// What a process has cost so far, from the kernel's own counts: for the probes that run beside
// each other and compare.
namespace skitter::bench {

// CPU time, user and system, of this process.
[[nodiscard]] double selfCpuSeconds();
// CPU time of another process (the X server, say) from /proc; 0 when it cannot be read.
[[nodiscard]] double processCpuSeconds(const std::string& pid);
// Voluntary context switches of every thread of this process: each one is a wake-up from a
// wait.
[[nodiscard]] long voluntarySwitches();

} // namespace skitter::bench
