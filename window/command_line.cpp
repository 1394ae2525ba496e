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

std::optional<int> readCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Dodge rebounding balls and reach the red square in time."));
    // Not addHelpOption(): its --help-all would list Qt's options, which the text here lacks.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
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
    return std::nullopt;
}

} // namespace skitter
