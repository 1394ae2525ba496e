// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <variant>

namespace skitter {

// What the command line asks of recordings.
struct ReplayOptions {
    std::string record; // --record FILE
    bool force = false; // --force: replace FILE
    std::string replay; // --replay FILE
    bool check = false; // --check: the replay without a window
};

// What the command line asks of a game that opens. Qt's own options stay on the command line
// for Qt to act on; the few that decide where the window can open are noted here as well, so
// that the program can check that place before Qt would abort on it.
struct Options {
    std::optional<QString> platform; // -platform, as Qt reads it
    QString platformPluginPath;      // -platformpluginpath
    QString display;                 // -display, the X server
    ReplayOptions replay;            // --record, --force, --replay, --check
};

// Names the application, its version and its desktop id, which Wayland shells use as the app
// id to find the desktop entry and icon (the window icon reaches X11 only). Needs no
// application object.
void setApplicationIdentity();

// Reads the whole command line, argv[0] first, before any application object exists, so that
// it works without a display. Qt's own options are recognised and left to Qt; anything else
// must be ours. Returns the status to end with at once (--help and --version print and give 0,
// a usage error prints and gives 2), or the options of a game to open.
std::variant<int, Options> parseCommandLine(const QStringList& arguments);

} // namespace skitter
