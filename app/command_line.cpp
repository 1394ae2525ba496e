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

// Turns the raw arguments into an Options value or a status to end with. parseCommandLine first
// has takeQtOptions sift out what belongs to Qt, then gives the remainder to readOwnOptions, which
// runs it through QCommandLineParser and checks which options may go together. A mistake is
// printed on the standard error by usageError, and its status 2 is handed up through the return
// values. The options are filled in place along the way, so they count only when no status comes
// back.
int usageError(const std::string& message) {
    std::fprintf(stderr, "skitterblaster: %s\nTry 'skitterblaster --help' for more information.\n",
                 message.c_str());
    return usage_error_status;
}

// For messages put together with Qt's strings: they are printed as UTF-8.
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

// Compares whole names, so one with =VALUE attached is not found. That is why takeQtOptions cuts
// the name at the equals sign before it asks a second time.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isJoinedQtValue(std::string_view name) {
    // The entries keep their equals sign, so "style=fusion" matches while "stylesheet=a.qss"
    // matches only the longer entry, and a bare "style" matches none of them.
    return std::any_of(qt_joined_values.begin(), qt_joined_values.end(),
                       [&](std::string_view p) { return name.starts_with(p); });
}

// A visual id as Qt reads it: decimal, 0x hexadecimal or 0 octal, a whole 32-bit number.
std::optional<std::uint32_t> visualId(const std::string& text) {
    // strtoull would skip leading blanks and take a sign, so " 33" and "+33" would pass without
    // this test for a digit in front.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    // strtoull sets errno on overflow but does not reset it on success; a value left from an
    // earlier call would read as a failure here.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // "0x21" gives 33. "21z" stops at the z and is refused, and so is "4294967296", one more than
    // 32 bits hold.
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Qt reads a style sheet to its end before the window opens, with no signal let through: a
// pipe or a device would keep it reading for good.
std::optional<std::string> styleSheetProblem(const std::string& path) {
    const std::string shown = "the style sheet " + printable(path);
    // O_NONBLOCK matters most: opening a named pipe that has no writer would otherwise wait right
    // here, before its type can be looked at. O_NOCTTY keeps a terminal given as the path from
    // becoming the program's controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "cannot read " + shown + ": " + std::strerror(errno);
    struct stat st {};
    // Asks about the opened descriptor, not the path again, so the answer is about the very file
    // that was opened. A directory opens for reading without an error and is turned down here.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return shown + " is not a regular file";
    return std::nullopt;
}

// Takes Qt's options out of the arguments the way Qt will, and notes in `options` those the
// program checks. Returns what is left, argv[0] first: the program's own arguments.
std::variant<int, std::vector<std::string>> takeQtOptions(const std::vector<std::string>& arguments,
                                                          Options& options) {
    // The parser in readOwnOptions takes the first entry for the program's name and skips it. An
    // empty list gets a name too, so that a real argument never lands in that place.
    std::vector<std::string> ours{arguments.empty() ? "skitterblaster" : arguments.front()};
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is no option but a value, the standard input for --replay, and goes on
        // untouched like a plain word or an empty argument.
        if (argument.size() < 2 || argument.front() != '-') {
            ours.push_back(argument);
            continue;
        }
        // "-platform" and "--platform" both become "platform". A bare "--" becomes an empty name,
        // which matches no list and goes on to the program's own parser. The view points into
        // `arguments`, which does not change, so it stays valid when `i` moves on to the value.
        const std::string_view name =
            std::string_view(argument).substr(argument.starts_with("--") ? 2 : 1);
        if (listed(qt_options_with_value, name)) {
            if (i + 1 == arguments.size()) {
                return usageError("Qt's option '" + printable(argument) + "' needs a value.");
            }
            // Stepping `i` takes the value along, so it is not looked at as an option even when it
            // starts with a dash: in "-title -x" the title is "-x". When an option is repeated,
            // the later value overwrites the earlier one.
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
            // Both the name and its value stay out of `ours`, also for names that have no field in
            // `options`, such as "geometry"; the program's parser would report them as unknown
            // options.
            continue;
        }
        // 11 is the length of "stylesheet=", so "stylesheet=a.qss" leaves "a.qss". There is no
        // `continue` here because the next test drops the argument from `ours` by its prefix.
        if (name.starts_with("stylesheet=")) options.style_sheet = std::string(name.substr(11));
        if (listed(qt_flags, name) || isJoinedQtValue(name)) continue;
        // Qt would pass "-platform=x" by, unread, and open where it pleases: say so instead.
        if (const auto equals = name.find('='); equals != std::string_view::npos && equals > 0) {
            // For "-platform=xcb" the part before the equals sign is "platform", which is listed,
            // and the message proposes "-platform xcb". The program's own "--at=83.5" gives "at",
            // which is not listed, and is passed on. "style=" and "stylesheet=" have already been
            // dealt with above.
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
    // Waits for the end of the loop, so that only the last style sheet named is opened, and no
    // file is touched when the arguments themselves are wrong.
    if (options.style_sheet) {
        if (auto problem = styleSheetProblem(*options.style_sheet)) return usageError(*problem);
    }
    return ours;
}

// A game time of an option, into `time`; the status of a usage error if it is none.
std::optional<int> readTime(const QCommandLineParser& parser, const QCommandLineOption& option,
                            std::optional<std::chrono::nanoseconds>& time) {
    // Nothing returned means "carry on", both for an option not given, which leaves `time` as it
    // was, and for one read well. Callers tell the two apart by whether `time` holds a value.
    if (!parser.isSet(option)) return std::nullopt;
    time = replay::timeOfText(parser.value(option).toStdString());
    if (time) return std::nullopt;
    return usageError("--" + option.names().front() +
                      QStringLiteral(" takes a game time such as 83.5 or 1:23, not '") +
                      parser.value(option) + QStringLiteral("'."));
}

// A whole number of an option within [least, most], into `number`.
std::optional<int> readNumber(const QCommandLineParser& parser, const QCommandLineOption& option,
                              int least, int most, std::optional<int>& number) {
    if (!parser.isSet(option)) return std::nullopt;
    bool ok = false;
    // toInt clears `ok` for an empty text, for anything but a whole number, such as "2.5", and for
    // one too large for an int, so the range test only ever judges a number that was really read.
    const int value = parser.value(option).toInt(&ok);
    if (ok && value >= least && value <= most) {
        number = value;
        return std::nullopt;
    }
    // The user's text goes in last: a "%1" typed in it would be taken for a placeholder by any
    // arg() that followed.
    return usageError(QStringLiteral("--%1 takes a whole number from %2 to %3, not '%4'.")
                          .arg(option.names().front())
                          .arg(least)
                          .arg(most)
                          .arg(parser.value(option)));
}

// --from, --to, --scale and --fps: their values and ranges; what they make of the recording
// is the export's to check.
std::optional<int> readClipOptions(const QCommandLineParser& parser, const QCommandLineOption& from,
                                   const QCommandLineOption& to, const QCommandLineOption& scale,
                                   const QCommandLineOption& fps, ReplayOptions& replay) {
    if (const auto status = readTime(parser, from, replay.from)) return status;
    if (const auto status = readTime(parser, to, replay.to)) return status;
    // Equal times are refused as well, since a clip shows the times before `to` and would have no
    // frame. With only one of the two given there is nothing to compare yet, as the recording's
    // end is not known here.
    if (replay.from && replay.to && *replay.from >= *replay.to)
        return usageError(QStringLiteral("--from must come before --to."));
    // The limits include both ends: a scale of 4 passes and 5 is a usage error.
    if (const auto status = readNumber(parser, scale, 1, 4, replay.scale)) return status;
    // 60 is the limit for any kind of clip. The lower one for a .gif is not applied here, where
    // the kind of file is not looked at.
    return readNumber(parser, fps, 1, 60, replay.fps);
}

// The program's own options, what is left once Qt's are taken out. Returns the status to end
// with at once, or nothing for a game to open.
std::optional<int> readOwnOptions(const std::vector<std::string>& ours, ReplayOptions& replay,
                                  bool& verbose) {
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
        "     its last whole line, or the recording was deleted during the game; with\n"
        "     --export, the clip could not be written (a full disk, an encoder's failure)\n"
        "     and no file is left"));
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
        QStringLiteral("With --record, replaces <file> if it exists, once the window is open; "
                       "with --export, replaces <out> once the clip is whole."));
    const QCommandLineOption replayFrom(
        QStringLiteral("replay"),
        QStringLiteral("Plays the game recorded in <file> (plain or gzip; - for the standard "
                       "input) at its own pace, with a bar over the field. Space or a click on "
                       "the field pauses, Up and Down or the wheel double and halve the speed, "
                       "Left and Right go 5 s back and forth, Home and End go to the start and "
                       "the end, Page Up and Page Down to the previous and next game, B to the "
                       "best; a click or a drag on the timeline goes there; while paused, . and "
                       ", go one motion tick on and back; K shows the arrows held, ? or F1 the "
                       "keys, S saves the picture beside <file>, T takes the game over to play on "
                       "(recorded with --record); Ctrl+Q ends."),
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
                       "and seconds (1:23, 1:23.4); with --export to a .png, the frame there."),
        QStringLiteral("time"));
    const QCommandLineOption exportTo(
        QStringLiteral("export"),
        QStringLiteral("With --replay, makes a clip <out> of the recording without a window: "
                       ".webm (VP9), .mp4 (H.264), .gif, .webp (animated, lossless), or .png "
                       "(one frame, with --at). A signal stops it and leaves no file."),
        QStringLiteral("out"));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("With --export, the clip starts at game time <time> (default the start)."),
        QStringLiteral("time"));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QStringLiteral("With --export, the clip ends at game time <time> (default the end)."),
        QStringLiteral("time"));
    const QCommandLineOption scale(
        QStringLiteral("scale"),
        QStringLiteral("With --export, draws the clip at <n> times the window's size, 1 to 4 "
                       "(default 2)."),
        QStringLiteral("n"));
    const QCommandLineOption fps(QStringLiteral("fps"),
                                 QStringLiteral("With --export, <n> frames a second, 1 to 60 "
                                                "(default 60; a .gif 1 to 50, default 50)."),
                                 QStringLiteral("n"));
    const QCommandLineOption paused(QStringLiteral("paused"),
                                    QStringLiteral("With --replay, starts paused."));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"),
        QStringLiteral("Says on the standard error when the window takes a slower way to the "
                       "screen, and why (on Wayland, the field through Qt's buffers for want "
                       "of a subsurface)."));
    parser.addOptions({record, force, replayFrom, check, at, paused, exportTo, from, to, scale, fps,
                       verboseOption});
    // This only adds the argument to the help text. The parser accepts any number of plain
    // arguments, so they are counted after parsing.
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A recording to watch, as with --replay."),
                                 QStringLiteral("[file]"));
    // The parser works on QString, so each argument is converted here, and argumentBytes turns
    // file names and quoted text back into bytes further down.
    QStringList arguments;
    for (const std::string& argument : ours)
        arguments << argumentText(argument);
    // parse() only reports an error, where process() would print it and end the program itself;
    // this way the status goes back to the caller like that of any other usage error.
    if (!parser.parse(arguments)) return usageError(printable(argumentBytes(parser.errorText())));
    // One plain argument is a recording to watch: what a file manager gives on a double click.
    const QStringList files = parser.positionalArguments();
    // With --replay no plain argument is allowed, so the first one is the stray; without it one is
    // allowed, so the second is. In "--replay a b" and in "a b" alike, the message names b.
    if (files.size() > (parser.isSet(replayFrom) ? 0 : 1)) {
        const QString& stray = parser.isSet(replayFrom) ? files.front() : files[1];
        return usageError("Unexpected argument '" + printable(argumentBytes(stray)) + "'.");
    }
    // Help and version come before the checks of what goes together, so "--help --check" still
    // prints the help. The 0 returned is a status to end with, unlike the empty optional that lets
    // the program go on.
    if (parser.isSet(help)) {
        // Without an application object the parser cannot know the program's name.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("skitterblaster"));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        // Both texts are static in QCoreApplication and need no application object, but
        // setApplicationIdentity must have run before.
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    verbose = parser.isSet(verboseOption);
    // File names keep their bytes, whatever the locale makes of them.
    replay.record = argumentBytes(parser.value(record));
    replay.force = parser.isSet(force);
    // The two sources cannot compete: the count above lets a plain argument through only when
    // --replay is absent. With neither, the value is empty.
    replay.replay = argumentBytes(files.isEmpty() ? parser.value(replayFrom) : files.front());
    replay.check = parser.isSet(check);
    // An option given as "" is set but has an empty value. Anything that later tests the name
    // alone would take it for an option not given, so it is stopped here; --replay and --export
    // get the same test.
    if (parser.isSet(record) && replay.record.empty())
        return usageError(QStringLiteral("--record needs a file name."));
    if (parser.isSet(replayFrom) && replay.replay.empty())
        return usageError(QStringLiteral("--replay needs a file name."));
    // True for both ways of naming a recording. The checks below use it instead of
    // isSet(replayFrom), so that "--export", "--paused", "--check" and "--at" work with a plain
    // file argument too.
    const bool replaying = parser.isSet(replayFrom) || !files.isEmpty();
    if (parser.isSet(record) && replay.check)
        return usageError(QStringLiteral("--record and --check cannot go together."));
    replay.export_to = argumentBytes(parser.value(exportTo));
    if (parser.isSet(exportTo) && replay.export_to.empty())
        return usageError(QStringLiteral("--export needs a file name."));
    if (parser.isSet(exportTo) && !replaying)
        return usageError(QStringLiteral("--export goes only with --replay."));
    if (parser.isSet(exportTo) && replay.check)
        return usageError(QStringLiteral("--export and --check cannot go together."));
    if (parser.isSet(exportTo) && parser.isSet(record))
        return usageError(QStringLiteral("--export and --record cannot go together."));
    replay.paused = parser.isSet(paused);
    if (replay.paused && (!replaying || replay.check || parser.isSet(exportTo))) {
        return usageError(
            QStringLiteral("--paused goes only with --replay, without --check or --export."));
    }
    // Either partner is enough, and --force beside --replay alone is refused because no file would
    // be replaced.
    if (replay.force && !parser.isSet(record) && !parser.isSet(exportTo))
        return usageError(QStringLiteral("--force goes only with --record or --export."));
    // Runs before the values are read, so "--fps abc" without --export is told about the missing
    // --export and not about the number. The options are held by pointer to avoid copying them
    // into the list.
    for (const auto* option : {&from, &to, &scale, &fps}) {
        if (parser.isSet(*option) && !parser.isSet(exportTo)) {
            return usageError("--" + option->names().front() +
                              QStringLiteral(" goes only with --export."));
        }
    }
    if (const auto status = readClipOptions(parser, from, to, scale, fps, replay)) return *status;
    if (replay.check && !replaying)
        return usageError(QStringLiteral("--check goes only with --replay."));
    // Unlike --from and --to, --at needs only a recording: it sets where a replay starts as well
    // as which frame a still shows. Whether it suits the kind of file exported is not decided
    // here.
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

// All three setters are static, so this can run before an application object exists, and has to
// run before parseCommandLine if --version is to print the name and version.
void setApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Skitterblaster"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKITTER_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(SKITTER_APP_ID));
}

// Qt's options have to go first, as the program's own parser does not know them and would refuse
// them. The status may be 0, after --help or --version, so a caller must ask which alternative the
// variant holds and not whether the number is zero.
std::variant<int, Options> parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    auto ours = takeQtOptions(arguments, options);
    if (const int* status = std::get_if<int>(&ours)) return *status;
    if (const auto status = readOwnOptions(std::get<std::vector<std::string>>(ours), options.replay,
                                           options.verbose))
        return *status;
    return options;
}

} // namespace skitter
