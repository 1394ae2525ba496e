// SPDX-License-Identifier: MIT
// The recording reader on any bytes, plain or gzip: it never crashes, and what it accepts writes
// back to the same recording (cut short or whole) and replays.
#include "replay/check.h"
#include "replay/format.h"
#include "replay/reader.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

using namespace skitter::replay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = readBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto* recording = std::get_if<Recording>(&read);
    if (recording == nullptr) return 0;
    std::string text = headerLine(recording->program_version);
    for (const skitter::Input& e : recording->events)
        text += eventLine(e);
    if (!recording->cut_short) text += endLine(recording->end, recording->summary);
    const auto again = parse(text);
    const auto* same = std::get_if<Recording>(&again);
    if (same == nullptr || same->events != recording->events || same->end != recording->end ||
        same->cut_short != recording->cut_short ||
        (!same->cut_short && same->summary != recording->summary))
        std::abort();
    // Short games only, so that every input runs quickly.
    if (recording->end <= std::chrono::minutes(2)) (void)check(*recording);
    return 0;
}
