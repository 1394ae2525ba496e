// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include "app/argument_text.h"
#include "replay/format.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace skitter {

namespace {

// A usage error ends with 2, as command-line tools do, and before any window opens.
constexpr int usage_error_status = 2;

int usageError(const std::string& message) {
    std::fprintf(stderr, "skitterblaster: %s\nTry 'skitterblaster --help' for more information.\n",
                 message.c_str());
    return usage_error_status;
}

int usageError(const QString& message) {
    return usageError(message.toStdString());
}

// The options that Qt 6 takes out of the command line before a program sees it: those of
// QGuiApplication, QApplication and the X11 platform. Qt reads them with one dash or two, the
// value (if any) always as the next argument, and only -style and -stylesheet also as NAME=VALUE.
constexpr std::array<std::string_view, 16> qt_options_with_value{
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowtitle",       "qwindowicon",   "session",
    "style",           "stylesheet",         "display",       "name",
    "visual",          "geometry",           "title",         "icon"};
constexpr std::array<std::string_view, 7> qt_flags{
    "reverse", "testability", "widgetcount", "nograb", "dograb", "qdevel", "qdebug"};
constexpr std::array<std::string_view, 3> qt_joined_values{
    "style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isJoinedQtValue(std::string_view name) {
    return std::any_of(qt_joined_values.begin(), qt_joined_values.end(),
                       [&](std::string_view p) { return name.starts_with(p); });
}

// A visual id as Qt reads it: decimal, 0x hexadecimal or 0 octal, a whole 32-bit number.
std::optional<std::uint32_t> visualId(const std::string& text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Qt reads a style sheet to its end before the window opens, with no signal let through: a
// pipe or a device would keep it reading for good.
std::optional<std::string> styleSheetProblem(const std::string& path) {
    const std::string shown = "the style sheet " + printable(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "cannot read " + shown + ": " + std::strerror(errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return shown + " is not a regular file";
    return std::nullopt;
}

// Takes Qt's options out of the arguments the way Qt will, and notes in `options` those the
// program checks. Returns what is left, argv[0] first: the program's own arguments.
std::variant<int, std::vector<std::string>> takeQtOptions(const std::vector<std::string>& arguments,
                                                          Options& options) {
    std::vector<std::string> ours{arguments.empty() ? "skitterblaster" : arguments.front()};
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument.front() != '-') {
            ours.push_back(argument);
            continue;
        }
        const std::string_view name =
            std::string_view(argument).substr(argument.starts_with("--") ? 2 : 1);
        if (listed(qt_options_with_value, name)) {
            if (i + 1 == arguments.size()) {
                return usageError("Qt's option '" + printable(argument) + "' needs a value.");
            }
            const std::string& value = arguments[++i];
            if (name == "platform") options.platform = QString::fromLocal8Bit(value);
            if (name == "platformpluginpath")
                options.platformPluginPath = QFile::decodeName(value.c_str());
            if (name == "display") options.display = value;
            if (name == "stylesheet") options.style_sheet = value;
            if (name == "visual") {
                options.visual = visualId(value);
                if (!options.visual) {
                    return usageError("Qt's option -visual takes the number of an X visual, such "
                                      "as 0x21, not '" +
                                      printable(value) + "'.");
                }
            }
            continue;
        }
        if (name.starts_with("stylesheet=")) options.style_sheet = std::string(name.substr(11));
        if (listed(qt_flags, name) || isJoinedQtValue(name)) continue;
        // Qt would pass "-platform=x" by, unread, and open where it pleases: say so instead.
        if (const auto equals = name.find('='); equals != std::string_view::npos && equals > 0) {
            if (listed(qt_options_with_value, name.substr(0, equals))) {
                const std::string option(name.substr(0, equals));
                std::string message = "Qt's option '-" + option;
                message += "' takes its value as the next argument: -" + option;
                message += " " + printable(name.substr(equals + 1));
                return usageError(message);
            }
        }
        ours.push_back(argument);
    }
    if (options.style_sheet) {
        if (auto problem = styleSheetProblem(*options.style_sheet)) return usageError(*problem);
    }
    return ours;
}

// The program's own options, what is left once Qt's are taken out. Returns the status to end
// with at once, or nothing for a game to open.
std::optional<int> readOwnOptions(const std::vector<std::string>& ours, ReplayOptions& replay) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Dodge rebounding balls and reach the red square in time.\n\nQt's own options, such as "
        "-platform NAME, -display DISPLAY and -style STYLE,\nare passed on to Qt.\n\n"
        "Exit status:\n"
        "  0  the window was closed, or a signal ended the program; with --check, the\n"
        "     game ends as recorded\n"
        "  1  no display to open the window on, or the display was lost; with --check, the\n"
        "     game does not end as recorded, or the replay parts from the recording (the\n"
        "     replay in the window too)\n"
        "  2  a usage error, a --record file that cannot be created, or a --replay file\n"
        "     that is no recording\n"
        "  3  with --check, the recording was cut short or is still being recorded: it\n"
        "     plays to its last line\n"
        "  4  a write to the --record file failed (a full disk, say): the recording ends at\n"
        "     its last whole line"));
    // Not addHelpOption(): its --help-all would list Qt's options, which the text here lacks.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption record(
        QStringLiteral("record"),
        QStringLiteral("Records the game in <file>, to be watched again with --replay. With "
                       "--replay, records from the moment T takes the replayed game over: "
                       "<file> holds the replay's lines up to there, then the new play."),
        QStringLiteral("file"));
    const QCommandLineOption force(
        QStringLiteral("force"),
        QStringLiteral("With --record, replaces <file> if it exists, once the window is open."));
    const QCommandLineOption replayFrom(
        QStringLiteral("replay"),
        QStringLiteral(
            "Plays the game recorded in <file> (plain or gzip; - for the standard "
            "input) at its own pace, with a bar over the field. Space or a click on "
            "the field pauses, Up and Down or the wheel double and halve the speed, "
            "Left and Right go 5 s back and forth, Home and End go to the start and "
            "the end, Page Up and Page Down to the previous and next game, B to the "
            "best; a click or a drag on the timeline goes there; while paused, . and "
            ", go one motion tick on and back; K shows the arrows held, ? or F1 the "
            "keys, T takes the game over to play on (recorded with --record); Ctrl+Q ends."),
        QStringLiteral("file"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("With --replay, runs the recorded game without a window, as fast as it "
                       "goes, and prints each game (the best marked) and how it ends: status 0 "
                       "when as recorded, 1 when not, 2 when <file> is no recording, 3 when it "
                       "was cut short or is still being recorded."));
    const QCommandLineOption at(
        QStringLiteral("at"),
        QStringLiteral("With --replay, starts at game time <time>: seconds (83.5) or minutes "
                       "and seconds (1:23, 1:23.4)."),
        QStringLiteral("time"));
    const QCommandLineOption paused(QStringLiteral("paused"),
                                    QStringLiteral("With --replay, starts paused."));
    parser.addOptions({record, force, replayFrom, check, at, paused});
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A recording to watch, as with --replay."),
                                 QStringLiteral("[file]"));
    QStringList arguments;
    for (const std::string& argument : ours)
        arguments << argumentText(argument);
    if (!parser.parse(arguments)) return usageError(printable(argumentBytes(parser.errorText())));
    // One plain argument is a recording to watch: what a file manager gives on a double click.
    const QStringList files = parser.positionalArguments();
    if (files.size() > (parser.isSet(replayFrom) ? 0 : 1)) {
        const QString& stray = parser.isSet(replayFrom) ? files.front() : files[1];
        return usageError("Unexpected argument '" + printable(argumentBytes(stray)) + "'.");
    }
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
    // File names keep their bytes, whatever the locale makes of them.
    replay.record = argumentBytes(parser.value(record));
    replay.force = parser.isSet(force);
    replay.replay = argumentBytes(files.isEmpty() ? parser.value(replayFrom) : files.front());
    replay.check = parser.isSet(check);
    if (parser.isSet(record) && replay.record.empty())
        return usageError(QStringLiteral("--record needs a file name."));
    if (parser.isSet(replayFrom) && replay.replay.empty())
        return usageError(QStringLiteral("--replay needs a file name."));
    const bool replaying = parser.isSet(replayFrom) || !files.isEmpty();
    if (parser.isSet(record) && replay.check)
        return usageError(QStringLiteral("--record and --check cannot go together."));
    replay.paused = parser.isSet(paused);
    if (replay.paused && (!replaying || replay.check))
        return usageError(QStringLiteral("--paused goes only with --replay, without --check."));
    if (replay.force && !parser.isSet(record))
        return usageError(QStringLiteral("--force goes only with --record."));
    if (replay.check && !replaying)
        return usageError(QStringLiteral("--check goes only with --replay."));
    if (parser.isSet(at)) {
        if (!replaying) return usageError(QStringLiteral("--at goes only with --replay."));
        replay.at = replay::timeOfText(parser.value(at).toStdString());
        if (!replay.at) {
            return usageError(QStringLiteral("--at takes a game time such as 83.5 or 1:23, not '") +
                              parser.value(at) + QStringLiteral("'."));
        }
    }
    return std::nullopt;
}

} // namespace

void setApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Skitterblaster"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKITTER_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(SKITTER_APP_ID));
}

std::variant<int, Options> parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    auto ours = takeQtOptions(arguments, options);
    if (const int* status = std::get_if<int>(&ours)) return *status;
    if (const auto status =
            readOwnOptions(std::get<std::vector<std::string>>(ours), options.replay))
        return *status;
    return options;
}

} // namespace skitter
