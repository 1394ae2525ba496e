// SPDX-License-Identifier: MIT
#pragma once

#include "replay/format.h"
#include "replay/player.h"

#include <optional>
#include <string>

// What a check or a replay says of a recording on the standard output and error. `shown` is the
// file's name as a message shows it (escaped by the caller), `path` the name to open.
namespace skitter::replay {

// The statuses of --check beyond 0 (the replay ends as recorded).
inline constexpr int status_differs = 1;
inline constexpr int status_unreadable = 2;
inline constexpr int status_cut_short = 3;

// Reads a recording; when it is none, says why on the standard error.
[[nodiscard]] std::optional<Recording> load(const std::string& path, const std::string& shown);

// The recorded game on a simulated clock, no window and no display. Prints a line for every
// game and the summary it ends with; the status is 0 when that is the recorded one, 1 when not
// or when the replay parts from the recording on the way, 2 when the file is no recording, 3
// when it is one cut short (and plays to its last line).
[[nodiscard]] int checkFile(const std::string& path, const std::string& shown,
                            const std::string& program_version);

// The replay ended in another state than the recorded one.
void sayWhereItDiffers(const std::string& shown, const Recording& recording,
                       const Summary& replayed, const std::string& program_version);
// The replay parted from the recording on the way.
void sayWhereItParts(const std::string& shown, const Recording& recording, const Divergence& d,
                     const std::string& program_version);

} // namespace skitter::replay
