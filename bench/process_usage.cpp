// SPDX-License-Identifier: MIT
#include "process_usage.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

namespace skitter::bench {

double selfCpuSeconds() {
    rusage r{};
    // RUSAGE_SELF sums over all threads of the process, not just the calling one.
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces: the fields are counted from after it.
    const auto close = content.rfind(')');
    // A file that could not be opened leaves the content empty, so it ends here with 0.
    if (close == std::string::npos) return 0;
    // Skips the parenthesis and the space after it, so the first word read is field 3, the state.
    std::istringstream fields(content.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        // Fields 14 and 15 are user and system time in clock ticks: 150 and 50 at 100 ticks a
        // second give 2 s.
        if (k == 14 || k == 15) ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long voluntarySwitches() {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // Matching at position 0 keeps out the nonvoluntary_ctxt_switches line, which contains
            // the same text.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(std::strlen("voluntary_ctxt_switches:")));
        }
    }
    return total;
}

} // namespace skitter::bench
