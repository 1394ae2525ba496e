// SPDX-License-Identifier: MIT
#include "window/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

namespace skitter {

namespace {

// A usage error ends with 2, as command-line tools do, and before any window opens.
constexpr int usage_error_status = 2;

int usageError(const QString& message) {
    std::fprintf(stderr, "skitterblaster: %s\nTry 'skitterblaster --help' for more information.\n",
                 qPrintable(message));
    return usage_error_status;
}

} // namespace

void setApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Skitterblaster"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKITTER_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(SKITTER_APP_ID));
}

std::optional<int> readCommandLine(const QStringList& arguments, ReplayOptions& replay) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Dodge rebounding balls and reach the red square in time."));
    // Not addHelpOption(): its --help-all would list Qt's options, which the text here lacks.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption record(
        QStringLiteral("record"),
        QStringLiteral("Records the game in <file>, to be watched again with --replay."),
        QStringLiteral("file"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("With --record, replaces <file> if it exists."));
    const QCommandLineOption replayFrom(
        QStringLiteral("replay"),
        QStringLiteral("Plays the game recorded in <file> at its own pace; the keyboard is "
                       "ignored, Ctrl+Q ends."),
        QStringLiteral("file"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("With --replay, runs the recorded game without a window, as fast as it "
                       "goes, and prints how it ends: status 0 when as recorded, 1 when not."));
    parser.addOptions({record, force, replayFrom, check});
    if (!parser.parse(arguments)) return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().front()));
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    replay.record = parser.value(record).toStdString();
    replay.force = parser.isSet(force);
    replay.replay = parser.value(replayFrom).toStdString();
    replay.check = parser.isSet(check);
    if (parser.isSet(record) && replay.record.empty())
        return usageError(QStringLiteral("--record needs a file name."));
    if (parser.isSet(replayFrom) && replay.replay.empty())
        return usageError(QStringLiteral("--replay needs a file name."));
    if (parser.isSet(record) && parser.isSet(replayFrom))
        return usageError(QStringLiteral("--record and --replay cannot go together."));
    if (replay.force && !parser.isSet(record))
        return usageError(QStringLiteral("--force goes only with --record."));
    if (replay.check && !parser.isSet(replayFrom))
        return usageError(QStringLiteral("--check goes only with --replay."));
    return std::nullopt;
}

} // namespace skitter
