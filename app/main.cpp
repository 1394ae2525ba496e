// SPDX-License-Identifier: MIT
#include "app/clip_export.h"
#include "app/command_line.h"
#include "app/platform_check.h"
#include "app/quit_on_signal.h"
#include "app/quit_when_destroyed.h"
#include "app/recording_session.h"
#include "app/replay_session.h"
#include "app/start_up.h"
#include "app/window_picture.h"
#include "paint/fonts.h"
#include "paint/text_pictures.h"
#include "window/game_window.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

QtMessageHandler qt_handler = nullptr;

// The platform check can pass and Qt's own connection still be refused a moment later (an X
// server that resets a fresh connection): Qt then ends with abort() and a core file. While the
// application starts, a fatal message of Qt's ends the program with one line and status 1.
void fatalMeansNoWindow(QtMsgType type, const QMessageLogContext& context,
                        const QString& text) noexcept {
    try {
        if (type != QtFatalMsg) {
            if (qt_handler != nullptr) qt_handler(type, context, text);
            return;
        }
        // Qt's own words here would advise reinstalling; its warnings before say what went wrong.
        if (text.contains(QStringLiteral("platform plugin"))) {
            std::fputs("skitterblaster: cannot open the window: Qt's platform plugin could not "
                       "start (the lines above say why)\n",
                       stderr);
        } else {
            std::fprintf(stderr, "skitterblaster: cannot open the window: %s\n",
                         qPrintable(text.section(u'\n', 0, 0)));
        }
    } catch (...) {
        // No memory for the words: a fatal message still ends the program as one.
        if (type != QtFatalMsg) return;
    }
    skitter::endBeforeTheLoop(1);
}

// Qt's platforms end the program from inside their event handling when the display goes (the X
// server killed, the client killed by it, the session ended): X11's with exit(1), Wayland's
// with _exit(), which runs nothing of ours. Each says so first: the recording is closed then,
// as it is before a fatal message of Qt's aborts the program.
// Only the event thread closes the recording: it alone writes to it, and a message from another
// thread may come while it is in the middle of a line.
void lostDisplayClosesTheRecording(QtMsgType type, const QMessageLogContext& context,
                                   const QString& text) noexcept {
    try {
        const QCoreApplication* app = QCoreApplication::instance();
        const bool event_thread = app != nullptr && QThread::currentThread() == app->thread();
        if (event_thread &&
            (type == QtFatalMsg || (type == QtWarningMsg &&
                                    (text.startsWith(QStringLiteral("The X11 connection broke")) ||
                                     text.startsWith(QStringLiteral("The Wayland connection")))))) {
            skitter::RecordingSession::closeBeforeExit();
        }
        if (qt_handler != nullptr) qt_handler(type, context, text);
    } catch (...) {
        // No memory to look at the message: Qt's own handler would fare no better.
    }
}

} // namespace

int main(int argc, char** argv) try {
    // Everything that can end the program before a window opens comes first and needs no
    // display: --help and --version in a build chroot, a login without a desktop, a check of a
    // recording.
    skitter::setApplicationIdentity();
    const auto parsed = skitter::parseCommandLine(std::vector<std::string>(argv, argv + argc));
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const auto& options = std::get<skitter::Options>(parsed);
    if (options.replay.check)
        return skitter::checkRecording(options.replay.replay, SKITTER_VERSION);
    // A clip is drawn in memory: no display, and no window on one.
    if (!options.replay.export_to.empty())
        return skitter::exportClip(argc, argv, options.replay, SKITTER_VERSION);
    // A recording to watch is read first: a file that is none needs no display to say so.
    skitter::ReplaySession replay;
    if (!options.replay.replay.empty()) {
        if (const auto status = replay.open(options.replay.replay, SKITTER_VERSION)) return *status;
    }
    // From here a signal ends the program with status 0, at once until the event loop runs: the
    // platform check may wait on an X server that never answers.
    skitter::catchEndingSignals();
    if (const QStringList problems = skitter::platformProblems(options); !problems.isEmpty()) {
        for (const QString& problem : problems) {
            std::fprintf(stderr, "skitterblaster: %s\n", qPrintable(problem));
        }
        return 1;
    }
    if (const QString problem = skitter::visualProblem(options); !problem.isEmpty()) {
        std::fprintf(stderr, "skitterblaster: %s\n", qPrintable(problem));
        return 2;
    }
    // After the platform check, so that a program that cannot open leaves no recording behind.
    skitter::RecordingSession recording;
    if (!options.replay.record.empty()) {
        if (const auto status =
                recording.open(options.replay.record, options.replay.force, SKITTER_VERSION))
            return *status;
    }
    skitter::setUpPlatform();

    qt_handler = qInstallMessageHandler(fatalMeansNoWindow);
    QApplication app(argc, argv);
    qInstallMessageHandler(lostDisplayClosesTheRecording);
    skitter::releasePlatformCheck();
    skitter::awaitFonts();
    skitter::quitOnCaughtSignals();
    skitter::GameWindow window;
    window.setVerbose(options.verbose);
    if (!options.replay.replay.empty() && !options.replay.record.empty()) {
        recording.awaitTakeOver();
        replay.takeOverInto(recording);
    }
    recording.attach(window);
    replay.attach(window, options.replay.at.value_or(skitter::GameWindow::Time{}),
                  options.replay.paused);
    // F10 while playing: the picture beside the recording, if there is one.
    QObject::connect(&window, &skitter::GameWindow::pictureAsked, &window, [&window, &options] {
        skitter::saveWindowPicture(window, options.replay.record, window.gameTime());
    });
    skitter::quitWhenDestroyed(&window);
    window.show();
    // Once the window is on its way: the fonts are loading meanwhile for its captions. Where the
    // opening texts come drawn ahead, the black face they were drawn from is installed, and no
    // font is loaded for the check.
    if (!skitter::text_pictures::allowed() &&
        !skitter::fonts::isBlackFace(skitter::fonts::heavy(16))) {
        std::fprintf(stderr, "skitterblaster: the Lato Black face is missing (Debian package "
                             "fonts-lato); captions fall back to a lighter face.\n");
    }
    // The loop's first turn: signals end the loop from now on, and the recording takes its name.
    QTimer::singleShot(0, [&recording] {
        if (skitter::signalsQuitTheLoop()) recording.nameOnceOpen();
    });
    const int status = QApplication::exec();
    const int recorded = recording.finish();
    if (status != 0) return status;
    return recorded != 0 ? recorded : replay.finish();
} catch (const std::exception& error) {
    // Out of memory, say: a line rather than std::terminate's abort and core file.
    std::fprintf(stderr, "skitterblaster: %s\n", error.what());
    return 1;
}
