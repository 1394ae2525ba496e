// SPDX-License-Identifier: MIT
#include "window/command_line.h"
#include "window/fonts.h"
#include "window/game_window.h"
#include "window/pictures.h"
#include "window/platform_check.h"
#include "window/quit_on_signal.h"
#include "window/quit_when_destroyed.h"
#include "window/recording_session.h"
#include "window/replay_session.h"
#include "window/session_bus.h"
#include "window/software_buffers.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

QtMessageHandler qt_handler = nullptr;

// The platform check can pass and Qt's own connection still be refused a moment later (an X
// server that resets a fresh connection): Qt then ends with abort() and a core file. While the
// application starts, a fatal message of Qt's ends the program with one line and status 1.
void fatalMeansNoWindow(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (qt_handler != nullptr) qt_handler(type, context, text);
        return;
    }
    // Qt's own words here would advise reinstalling; its warnings before say what went wrong.
    if (text.contains(QStringLiteral("platform plugin"))) {
        std::fputs("skitterblaster: cannot open the window: Qt's platform plugin could not start "
                   "(the lines above say why)\n",
                   stderr);
    } else {
        std::fprintf(stderr, "skitterblaster: cannot open the window: %s\n",
                     qPrintable(text.section(u'\n', 0, 0)));
    }
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) try {
    // Everything that can end the program before a window opens comes first and needs no
    // display: --help and --version in a build chroot, a login without a desktop, a check of a
    // recording.
    skitter::setApplicationIdentity();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto parsed = skitter::parseCommandLine(arguments);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const auto& options = std::get<skitter::Options>(parsed);
    if (options.replay.check)
        return skitter::checkRecording(options.replay.replay, SKITTER_VERSION);
    if (const QStringList problems = skitter::platformProblems(options); !problems.isEmpty()) {
        for (const QString& problem : problems) {
            std::fprintf(stderr, "skitterblaster: %s\n", qPrintable(problem));
        }
        return 1;
    }
    // After the platform check, so that a program that cannot open leaves no recording behind.
    skitter::RecordingSession recording;
    skitter::ReplaySession replay;
    if (!options.replay.record.empty()) {
        if (const auto status =
                recording.open(options.replay.record, options.replay.force, SKITTER_VERSION))
            return *status;
    }
    if (!options.replay.replay.empty()) {
        if (const auto status = replay.open(options.replay.replay, SKITTER_VERSION)) return *status;
    }
    skitter::useNoSessionBusUnlessThereIsOne();
    skitter::keepBuffersInSoftware();
    skitter::catchEndingSignals();

    qt_handler = qInstallMessageHandler(fatalMeansNoWindow);
    QApplication app(argc, argv);
    qInstallMessageHandler(qt_handler);
    skitter::releasePlatformCheck();
    skitter::quitOnCaughtSignals();
    QApplication::setWindowIcon(skitter::pictures::windowIcon());
    if (!skitter::fonts::isBlackFace(skitter::fonts::heavy(16))) {
        std::fprintf(stderr, "skitterblaster: the Lato Black face is missing (Debian package "
                             "fonts-lato); captions fall back to a lighter face.\n");
    }
    skitter::GameWindow window;
    recording.attach(window);
    replay.attach(window);
    skitter::quitWhenDestroyed(&window);
    window.show();
    const int status = QApplication::exec();
    recording.finish(window);
    return status;
} catch (const std::exception& error) {
    // Out of memory, say: a line rather than std::terminate's abort and core file.
    std::fprintf(stderr, "skitterblaster: %s\n", error.what());
    return 1;
}
