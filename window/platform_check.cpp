// SPDX-License-Identifier: MIT
#include "window/platform_check.h"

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

#include <array>
#include <cerrno>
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

// The platform plugins Qt can find, by key (lower case), from the places Qt looks in.
QMap<QString, QString> platformPlugins(const Options& options) {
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
    for (const QString& dir : dirs) {
        const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.so")}, QDir::Files);
        for (const QFileInfo& file : files) {
            // Reads the plugin's metadata from the file without loading it.
            note(QPluginLoader(file.absoluteFilePath()).metaData(), file.absoluteFilePath());
        }
    }
    return plugins;
}

const QString session_hint = QStringLiteral("; is a desktop session running?");

xcb_connection_t* held_connection = nullptr;

QString xServerProblem(const Options& options) {
    const QByteArray display =
        options.display.isEmpty() ? qgetenv("DISPLAY") : options.display.toLocal8Bit();
    if (display.isEmpty()) {
        return QStringLiteral("no X display to open the window on (DISPLAY is not set)") +
               session_hint;
    }
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection) == 0) {
        // Kept until Qt holds a connection of its own: an X server whose last client leaves
        // resets itself, and would turn Qt's connection away in the meantime.
        releasePlatformCheck();
        held_connection = connection;
        return {};
    }
    xcb_disconnect(connection);
    return QStringLiteral("cannot connect to the X server %1")
               .arg(QString::fromLocal8Bit(display)) +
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

} // namespace

void releasePlatformCheck() {
    if (held_connection == nullptr) return;
    xcb_disconnect(held_connection);
    held_connection = nullptr;
}

QStringList platformProblems(const Options& options) {
    const Choice choice = qtsChoice(options);
    const QMap<QString, QString> plugins = platformPlugins(options);
    QStringList problems;
    for (const QString& platform : choice.platforms) {
        // "name:argument,..." hands arguments to the plugin.
        const QString key = platform.section(u':', 0, 0).toLower();
        QString problem;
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

} // namespace skitter
