// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace skitter {

// What the command line asks of recordings.
struct ReplayOptions {
    std::string record; // --record FILE
    bool force = false; // --force: replace FILE
    std::string replay; // --replay FILE
    bool check = false; // --check: the replay without a window
    // --at TIME: the game time a replay starts at (or a still is taken at).
    std::optional<std::chrono::nanoseconds> at;
    std::string export_to;                        // --export OUT: a clip of the replay, no window
    std::optional<std::chrono::nanoseconds> from; // --from TIME
    std::optional<std::chrono::nanoseconds> to;   // --to TIME
    std::optional<int> scale;                     // --scale N
    std::optional<int> fps;                       // --fps N
    bool paused = false;                          // --paused: a replay starts paused
};

// What the command line asks of a game that opens. Qt's own options stay on the command line
// for Qt to act on; those that decide where and how the window can open are noted here as well,
// so that the program can check them before Qt would abort or crash on them.
struct Options {
    std::optional<QString> platform;        // -platform, as Qt reads it
    QString platformPluginPath;             // -platformpluginpath
    std::string display;                    // -display, the X server
    std::optional<std::uint32_t> visual;    // -visual, an X visual id
    std::optional<std::string> style_sheet; // -stylesheet, a file
    ReplayOptions replay;                   // --record, --force, --replay, --check
    bool verbose = false;                   // --verbose: the window's fallbacks said
};

// Names the application, its version and its desktop id, which Wayland shells use as the app
// id to find the desktop entry and icon (the window icon reaches X11 only). Needs no
// application object.
void setApplicationIdentity();

// Reads the whole command line, argv[0] first, as the bytes the program was given, before any
// application object exists, so that it works without a display. Qt's own options are
// recognised and left to Qt; anything else must be ours. Returns the status to end with at once
// (--help and --version print and give 0, a usage error prints and gives 2), or the options of
// a game to open.
std::variant<int, Options> parseCommandLine(const std::vector<std::string>& arguments);

} // namespace skitter
