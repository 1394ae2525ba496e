// SPDX-License-Identifier: MIT
#include "window/command_line.h"
#include "window/fonts.h"
#include "window/game_window.h"
#include "window/pictures.h"
#include "window/quit_on_signal.h"
#include "window/quit_when_destroyed.h"
#include "window/replay_session.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// --replay FILE --check needs no display: it runs before any QApplication exists, on the
// command line as given (Qt's own options mean nothing to it).
std::optional<int> checkWithoutApplication(int argc, char** argv) {
    bool asked = false;
    QStringList arguments;
    for (int k = 0; k < argc; ++k) {
        asked = asked || std::strcmp(argv[k], "--check") == 0;
        arguments << QString::fromLocal8Bit(argv[k]);
    }
    if (!asked) return std::nullopt;
    skitter::setApplicationIdentity();
    skitter::ReplayOptions options;
    if (const auto status = skitter::readCommandLine(arguments, options)) return status;
    if (!options.check) return std::nullopt;
    return skitter::checkRecording(options.replay, SKITTER_VERSION);
}

} // namespace

int main(int argc, char** argv) {
    if (const auto status = checkWithoutApplication(argc, argv)) return *status;
    QApplication app(argc, argv);
    skitter::setApplicationIdentity();
    skitter::ReplayOptions options;
    if (const auto status = skitter::readCommandLine(QApplication::arguments(), options))
        return *status;
    // A file that cannot be written or read ends the program before any window opens.
    skitter::ReplaySession session;
    if (const auto status = session.open(options, SKITTER_VERSION)) return *status;
    skitter::quitOnSignals();
    QApplication::setWindowIcon(skitter::pictures::windowIcon());
    if (!skitter::fonts::isBlackFace(skitter::fonts::heavy(16))) {
        std::fprintf(stderr, "skitterblaster: the Lato Black face is missing (Debian package "
                             "fonts-lato); captions fall back to a lighter face.\n");
    }
    skitter::GameWindow window;
    session.attach(window);
    skitter::quitWhenDestroyed(&window);
    window.show();
    const int status = QApplication::exec();
    session.finish(window);
    return status;
}
