// SPDX-License-Identifier: MIT
#include "window/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace skitter {

namespace {

// A usage error ends with 2, as command-line tools do, and before any window opens.
constexpr int usage_error_status = 2;

// Returns the status as well as printing, so parseCommandLine can hand the result straight back as
// the int of its variant.
int usageError(const QString& message) {
    std::fprintf(stderr, "skitterblaster: %s\nTry 'skitterblaster --help' for more information.\n",
                 qPrintable(message));
    return usage_error_status;
}

// The options that Qt 6 takes out of the command line before a program sees it: those of
// QGuiApplication, QApplication and the X11 platform. Qt reads them with one dash or two, the
// value (if any) always as the next argument, and only -style and -stylesheet also as NAME=VALUE.
constexpr std::array<std::string_view, 16> qt_options_with_value{
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowtitle",       "qwindowicon",   "session",
    "style",           "stylesheet",         "display",       "name",
    "visual",          "geometry",           "title",         "icon"};
// These stand alone: parseCommandLine drops the one word and leaves the next argument to be read
// on its own.
constexpr std::array<std::string_view, 7> qt_flags{
    "reverse", "testability", "widgetcount", "nograb", "dograb", "qdevel", "qdebug"};
// Compared as prefixes, "=" included, so "style=fusion" matches here while a bare "style" is found
// in the list of options with a value. "qmljsdebugger" is in neither of the other lists, so it is
// taken out only in its joined form.
constexpr std::array<std::string_view, 3> qt_joined_values{
    "style=", "stylesheet=", "qmljsdebugger="};

// Exact, case-sensitive match of a name whose dashes are already gone.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, const QString& name) {
    // Kept in a named variable because the string_view below points into its bytes.
    const QByteArray latin1 = name.toLatin1();
    const std::string_view wanted(latin1.constData(), static_cast<std::size_t>(latin1.size()));
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

bool isJoinedQtValue(const QString& name) {
    return std::any_of(qt_joined_values.begin(), qt_joined_values.end(), [&](std::string_view p) {
        return name.startsWith(QLatin1StringView(p.data(), static_cast<qsizetype>(p.size())));
    });
}

} // namespace

// Call this before parseCommandLine, whose --version prints the name and version set here. These
// setters are static and need no application object.
void setApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Skitterblaster"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKITTER_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(SKITTER_APP_ID));
}

// Gives an int when the program should end now, with that exit status (0 after help or version, 2
// after a usage error), and Options when it should go on. The first argument is taken as the
// program's name and never read as an option.
std::variant<int, Options> parseCommandLine(const QStringList& arguments) {
    Options options;
    // Qt's options first, the way Qt will take them out; what is left is ours.
    QStringList ours{arguments.isEmpty() ? QStringLiteral("skitterblaster") : arguments.front()};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Plain words, the empty string and a lone "-" are no options; they keep their order among
        // our arguments, since one may be the value of the option before it.
        if (argument.size() < 2 || !argument.startsWith(u'-')) {
            ours << argument;
            continue;
        }
        // "-platform" and "--platform" both become "platform".
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        if (listed(qt_options_with_value, name)) {
            // Only the very end of the line counts as a missing value: in "-platform --help" the
            // word "--help" is the platform's value.
            if (i + 1 == arguments.size()) {
                return usageError(QStringLiteral("Qt's option '%1' needs a value.").arg(argument));
            }
            // Stepping i past the value keeps it from being read as an option or left over as a
            // file to replay. Values of the other Qt options are skipped without being kept; of a
            // repeated option the last value stays.
            const QString& value = arguments[++i];
            if (name == QLatin1StringView("platform")) options.platform = value;
            if (name == QLatin1StringView("platformpluginpath")) options.platformPluginPath = value;
            if (name == QLatin1StringView("display")) options.display = value;
            continue;
        }
        // Must come before the check for "=": "-style=fusion" would otherwise be split into
        // "style" and "fusion" and refused.
        if (listed(qt_flags, name) || isJoinedQtValue(name)) continue;
        // Qt would pass "-platform=x" by, unread, and open where it pleases: say so instead.
        if (const auto equals = name.indexOf(u'='); equals > 0) {
            // For "--platform=xcb" the name up to the first "=" is "platform", so the message
            // suggests "-platform xcb". "--record=a.rec" is not in the list and goes on to our own
            // parser.
            if (listed(qt_options_with_value, name.left(equals))) {
                return usageError(QStringLiteral("Qt's option '-%1' takes its value as the next "
                                                 "argument: -%1 %2")
                                      .arg(name.left(equals), name.mid(equals + 1)));
            }
        }
        ours << argument;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Dodge rebounding balls and reach the red square in time.\n\nQt's own "
                       "options, such as -platform NAME, -display DISPLAY and -style STYLE,\n"
                       "are passed on to Qt."));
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
        QStringLiteral("Plays the game recorded in <file> (plain or gzip) at its own pace. "
                       "Space pauses, Up and Down double and halve the speed, Left and Right go "
                       "5 s back and forth, Home and End go to the start and the end, Page Up "
                       "and Page Down to the previous and next game; Ctrl+Q ends."),
        QStringLiteral("file"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("With --replay, runs the recorded game without a window, as fast as it "
                       "goes, and prints each game and how it ends: status 0 when as recorded, "
                       "1 when not, 2 when <file> is no recording, 3 when it was cut short."));
    parser.addOptions({record, force, replayFrom, check});
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A recording to watch, as with --replay."),
                                 QStringLiteral("[file]"));
    // parse() reports failure through its result, whereas process() would end the program itself
    // and needs the application object.
    if (!parser.parse(ours)) return usageError(parser.errorText());
    // One plain argument is a recording to watch: what a file manager gives on a double click.
    const QStringList files = parser.positionalArguments();
    // With --replay no plain argument may remain, otherwise one may. Both "a.rec b.rec" and
    // "--replay a.rec b.rec" therefore name b.rec as the stray one.
    if (files.size() > (parser.isSet(replayFrom) ? 0 : 1)) {
        const QString& stray = parser.isSet(replayFrom) ? files.front() : files[1];
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(stray));
    }
    // Help comes before the checks on combinations, so "--help --force" still prints it; an
    // unknown option or a stray argument has already ended the parse with an error.
    if (parser.isSet(help)) {
        // Without an application object the parser cannot know the program's name.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("skitterblaster"));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    options.replay.record = parser.value(record).toLocal8Bit().toStdString();
    options.replay.force = parser.isSet(force);
    // Both ways of naming a recording end up in this one field. They cannot compete, since a plain
    // file next to --replay was refused above.
    options.replay.replay =
        (files.isEmpty() ? parser.value(replayFrom) : files.front()).toLocal8Bit().toStdString();
    options.replay.check = parser.isSet(check);
    // An absent option and an empty file name both give an empty value; isSet() tells them apart.
    if (parser.isSet(record) && options.replay.record.empty())
        return usageError(QStringLiteral("--record needs a file name."));
    if (parser.isSet(replayFrom) && options.replay.replay.empty())
        return usageError(QStringLiteral("--replay needs a file name."));
    // Counts the plain file too, so "--check a.rec" is accepted and "--record b.rec a.rec" is
    // refused.
    const bool replaying = parser.isSet(replayFrom) || !files.isEmpty();
    if (parser.isSet(record) && replaying)
        return usageError(QStringLiteral("--record and --replay cannot go together."));
    if (options.replay.force && !parser.isSet(record))
        return usageError(QStringLiteral("--force goes only with --record."));
    if (options.replay.check && !replaying)
        return usageError(QStringLiteral("--check goes only with --replay."));
    return options;
}

} // namespace skitter
