// SPDX-License-Identifier: MIT
#include "app/platform_check.h"

#include "app/argument_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QMap>
#include <QPluginLoader>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace skitter {

namespace {

// The platforms Qt will try, in its order, and what chose them.
struct Choice {
    QStringList platforms;
    QString reason;
};

// Qt 6's choice on Linux: -platform, else QT_QPA_PLATFORM, else Wayland first when the session
// looks like one, then X11 when DISPLAY is set, and X11 in any case when nothing else is named.
Choice qtsChoice(const Options& options) {
    if (options.platform) {
        return {options.platform->split(u';'),
                QStringLiteral("-platform %1").arg(*options.platform)};
    }
    if (const QString env = qEnvironmentVariable("QT_QPA_PLATFORM"); !env.isEmpty()) {
        return {env.split(u';'), QStringLiteral("QT_QPA_PLATFORM=%1").arg(env)};
    }
    QStringList platforms;
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1StringView("wayland")) {
        platforms << QStringLiteral("wayland");
    }
    platforms << QStringLiteral("xcb");
    return {platforms, QString()};
}

// The platform plugins Qt can find, by key (lower case), from the places Qt looks in: the
// `wanted` ones alone where each is in the file its name gives (libqxcb.so), else every one.
QMap<QString, QString> platformPlugins(const Options& options, const QStringList& wanted) {
    QStringList dirs;
    const QString pluginPath = options.platformPluginPath.isEmpty()
                                   ? qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH")
                                   : options.platformPluginPath;
    if (!pluginPath.isEmpty()) dirs << pluginPath;
    const QStringList libraryPaths =
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts) +
        QStringList{QLibraryInfo::path(QLibraryInfo::PluginsPath),
                    QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()};
    for (const QString& path : libraryPaths)
        dirs << path + QStringLiteral("/platforms");

    QMap<QString, QString> plugins;
    const auto note = [&](const QJsonObject& metaData, const QString& where) {
        if (!metaData.value(QStringLiteral("IID"))
                 .toString()
                 .startsWith(QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegration"))) {
            return;
        }
        const QJsonArray keys = metaData.value(QStringLiteral("MetaData"))
                                    .toObject()
                                    .value(QStringLiteral("Keys"))
                                    .toArray();
        for (const auto& key : keys)
            plugins.insert(key.toString().toLower(), where);
    };
    for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
        note(plugin.metaData(), QStringLiteral("(built in)"));
    }
    // Reading the metadata of every plugin took half a millisecond of the start (measured).
    for (const QString& dir : dirs) {
        for (const QString& key : wanted) {
            const QFileInfo file(dir + QStringLiteral("/libq") + key + QStringLiteral(".so"));
            if (!plugins.contains(key) && file.isFile())
                note(QPluginLoader(file.absoluteFilePath()).metaData(), file.absoluteFilePath());
        }
    }
    if (std::all_of(wanted.begin(), wanted.end(),
                    [&plugins](const QString& key) { return plugins.contains(key); })) {
        return plugins;
    }
    for (const QString& dir : dirs) {
        // Not a name filter: QDir turns one into a regular expression, and PCRE2 took half a
        // megabyte of the start for it (measured).
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files);
        for (const QFileInfo& file : files) {
            if (!file.fileName().endsWith(QLatin1StringView(".so"))) continue;
            // Reads the plugin's metadata from the file without loading it.
            note(QPluginLoader(file.absoluteFilePath()).metaData(), file.absoluteFilePath());
        }
    }
    return plugins;
}

const QString session_hint = QStringLiteral("; is a desktop session running?");

xcb_connection_t* held_connection = nullptr;
int held_screen = 0; // the screen of the display Qt opens its windows on

QString xServerProblem(const Options& options) {
    const std::string display =
        options.display.empty() ? qgetenv("DISPLAY").toStdString() : options.display;
    if (display.empty()) {
        return QStringLiteral("no X display to open the window on (DISPLAY is not set)") +
               session_hint;
    }
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    if (xcb_connection_has_error(connection) == 0) {
        // Kept until Qt holds a connection of its own: an X server whose last client leaves
        // resets itself, and would turn Qt's connection away in the meantime.
        releasePlatformCheck();
        held_connection = connection;
        held_screen = screen;
        return {};
    }
    xcb_disconnect(connection);
    return QStringLiteral("cannot connect to the X server %1")
               .arg(QString::fromStdString(printable(display))) +
           session_hint;
}

QString waylandProblem() {
    // A compositor that started us may hand over a connected socket instead of a name.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET")) return {};
    const QString name = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                             ? QStringLiteral("wayland-0")
                             : qEnvironmentVariable("WAYLAND_DISPLAY");
    QString path = name;
    if (!QDir::isAbsolutePath(name)) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            return QStringLiteral("cannot find the Wayland compositor %1 (XDG_RUNTIME_DIR is not "
                                  "set)")
                       .arg(name) +
                   session_hint;
        }
        path = runtime + u'/' + name;
    }
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool connected = false;
    if (static_cast<std::size_t>(encoded.size()) < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, encoded.constData(),
                    static_cast<std::size_t>(encoded.size()));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                                         sizeof(address)) == 0;
        if (fd >= 0) close(fd);
    }
    if (connected) return {};
    return QStringLiteral("cannot connect to the Wayland compositor at %1").arg(path) +
           session_hint;
}

// Platforms that start but show no window of widgets: vkkhrdisplay shows Vulkan surfaces only,
// and the program would run on with nothing on the screen.
const QStringList no_widgets{QStringLiteral("vkkhrdisplay")};

// Platforms that need nothing outside the program to start.
const QStringList always_start{QStringLiteral("offscreen"), QStringLiteral("minimal"),
                               QStringLiteral("vnc")};

// The platforms that draw on a device (eglfs, linuxfb, ...) abort inside Qt when the device or
// its driver is missing, in ways too many to check: a child process tries to start the platform
// and says whether it could.
QString deviceProblem(const QString& platform, const Options& options) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return {}; // Qt will find out
    if (child == 0) {
        // Its abort makes no core file and prints nothing: the parent says what went wrong.
        prctl(PR_SET_DUMPABLE, 0);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        qputenv("QT_QPA_PLATFORM", platform.toLocal8Bit());
        if (!options.platformPluginPath.isEmpty()) {
            qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QFile::encodeName(options.platformPluginPath));
        }
        int argc = 1;
        std::array<char*, 2> argv{const_cast<char*>("skitterblaster"), nullptr};
        const QGuiApplication probe(argc, argv.data());
        // linuxfb starts without its device and aborts only at the first window, for want of
        // a screen.
        _exit(QGuiApplication::primaryScreen() != nullptr ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return QStringLiteral("Qt's platform '%1' cannot start here (its device or driver is "
                          "missing?); QT_QPA_PLATFORM or -platform choose another")
        .arg(platform);
}

// Whether Qt would take the text as a scale factor that makes sense: a positive number (Qt
// takes a negative one too, and draws nothing or crashes).
bool positiveNumber(const QByteArray& text) {
    const QByteArray trimmed = text.trimmed();
    double value = 0;
    const char* const end = trimmed.constData() + trimmed.size();
    const auto [stop, error] = std::from_chars(trimmed.constData(), end, value);
    return error == std::errc{} && stop == end && std::isfinite(value) && value > 0;
}

QString shown(const QByteArray& bytes) {
    return QString::fromStdString(printable(bytes.toStdString()));
}

// The scale factors a user can give Qt: QT_SCALE_FACTOR for every window, and
// QT_SCREEN_SCALE_FACTORS, "FACTOR;..." in the order of the screens or "NAME=FACTOR;...".
QStringList scaleProblems() {
    QStringList problems;
    const QByteArray global = qgetenv("QT_SCALE_FACTOR");
    if (!global.isEmpty() && !positiveNumber(global)) {
        problems << QStringLiteral("QT_SCALE_FACTOR=%1 is not a scale factor (a positive number "
                                   "such as 1.5)")
                        .arg(shown(global));
    }
    const QByteArray screens = qgetenv("QT_SCREEN_SCALE_FACTORS");
    for (const QByteArray& entry : screens.split(';')) {
        if (entry.isEmpty()) continue;
        const qsizetype equals = entry.lastIndexOf('=');
        const QByteArray factor = equals > 0 ? entry.mid(equals + 1) : entry;
        if (!positiveNumber(factor)) {
            problems << QStringLiteral("QT_SCREEN_SCALE_FACTORS=%1: '%2' is not a scale factor "
                                       "(a positive number such as 1.5)")
                            .arg(shown(screens), shown(factor));
            break;
        }
    }
    return problems;
}

} // namespace

void releasePlatformCheck() {
    if (held_connection == nullptr) return;
    xcb_disconnect(held_connection);
    held_connection = nullptr;
}

QStringList platformProblems(const Options& options) {
    if (QStringList problems = scaleProblems(); !problems.isEmpty()) return problems;
    const Choice choice = qtsChoice(options);
    QStringList wanted;
    for (const QString& platform : choice.platforms)
        wanted << platform.section(u':', 0, 0).toLower();
    const QMap<QString, QString> plugins = platformPlugins(options, wanted);
    QStringList problems;
    for (const QString& platform : choice.platforms) {
        // "name:argument,..." hands arguments to the plugin.
        const QString key = platform.section(u':', 0, 0).toLower();
        QString problem;
        if (no_widgets.contains(key)) {
            // Qt would take it, and try no other.
            return problems << QStringLiteral("Qt's platform '%1' cannot show a window of "
                                              "widgets, only Vulkan surfaces; QT_QPA_PLATFORM "
                                              "or -platform choose another")
                                   .arg(key);
        }
        if (!plugins.contains(key)) {
            problem = QStringLiteral("Qt has no platform plugin '%1'").arg(key);
            if (!choice.reason.isEmpty()) problem += QStringLiteral(" (%1)").arg(choice.reason);
            problem += QStringLiteral("; installed are: %1")
                           .arg(plugins.isEmpty() ? QStringLiteral("none")
                                                  : plugins.keys().join(QStringLiteral(", ")));
            if (key.startsWith(QStringLiteral("wayland"))) {
                problem += QStringLiteral(" (Wayland's is in the Debian package qt6-wayland)");
            }
        } else if (key == QLatin1StringView("xcb")) {
            problem = xServerProblem(options);
        } else if (key.startsWith(QStringLiteral("wayland"))) {
            problem = waylandProblem();
        } else if (!always_start.contains(key)) {
            // Such a platform aborts rather than let Qt try the next one.
            problem = deviceProblem(platform, options);
            if (!problem.isEmpty()) return problems << problem;
        }
        if (problem.isEmpty()) return {};
        problems << problem;
    }
    return problems;
}

QString visualProblem(const Options& options) {
    // Only Qt's X11 platform reads -visual.
    if (!options.visual || held_connection == nullptr) return {};
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(held_connection));
    for (int k = 0; k < held_screen && screens.rem > 0; ++k)
        xcb_screen_next(&screens);
    if (screens.rem > 0) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == *options.visual) return {};
            }
        }
    }
    // Qt would crash making its window with a visual the screen does not have.
    return QStringLiteral("-visual 0x%1: the X server's screen has no such visual (xdpyinfo "
                          "lists those it has)")
        .arg(*options.visual, 0, 16);
}

} // namespace skitter
