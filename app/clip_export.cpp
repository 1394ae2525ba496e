// SPDX-License-Identifier: MIT
#include "app/clip_export.h"

#include "app/argument_text.h"
#include "app/clip_progress.h"
#include "app/start_up.h"
#include "paint/fonts.h"
#include "paint/layout.h"
#include "replay/player.h"
#include "replay/report.h"
#include "window/game_window.h"
#include "window/window_driver.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace skitter {

namespace {

using replay::Time;

int usage(const std::string& message) {
    std::fprintf(stderr, "skitterblaster: %s\n", message.c_str());
    return clip_status_usage;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The part of the file's name after its last dot, lower case; empty for none.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lower(std::string_view(path).substr(dot));
}

// The most frames a second a GIF plays as asked: its delays are whole hundredths, and browsers
// slow a delay of one hundredth down to ten.
constexpr int gif_max_fps = 50;

// The window the clip shows, driven by a player that goes forward only.
class ClipDriver : public WindowDriver {
  public:
    ClipDriver(replay::Player& player, Time opened) : player_(player), opened_(opened) {}
    void advanceTo(Time now) override { player_.advanceTo(now - opened_); }
    [[nodiscard]] const Frmskitter& game() const override { return player_.game(); }
    [[nodiscard]] std::uint64_t changes() const override { return player_.changes(); }
    bool keyPressed(const QKeyEvent& /*key*/, Time /*now*/) override { return false; }
    [[nodiscard]] std::optional<Time> nextWakeUp(Time /*now*/) const override {
        return std::nullopt;
    }

  private:
    replay::Player& player_;
    Time opened_;
};

// The name the clip is written under until it is whole: hidden, beside it, made afresh.
std::optional<std::string> hiddenNameFor(const std::string& out) {
    const std::size_t slash = out.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    std::string name = dir + "." + base + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return std::nullopt;
    // As a file made with the usual mode would be: mkstemp's is for the owner alone.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    return name;
}

// Writes `bytes` over the file at `path`, whole; the error number when it could not.
int writeWhole(const std::string& path, const QByteArray& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : ENOSPC;
        if (n > 0) done += n;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// The hidden file onto the disk and under its own name; why not, if it could not be.
std::optional<std::string> nameTheClip(const std::string& hidden, const std::string& out,
                                       bool force) {
    const int fd = ::open(hidden.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return why;
    }
    ::close(fd);
    // Without --force, a file that came meanwhile is not replaced either.
    const int renamed =
        force ? std::rename(hidden.c_str(), out.c_str())
              : ::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, out.c_str(), RENAME_NOREPLACE);
    if (renamed != 0)
        return errno == EEXIST ? "it exists (--force replaces it)" : std::strerror(errno);
    return std::nullopt;
}

std::string sizeText(std::int64_t bytes) {
    std::array<char, 32> text{};
    if (bytes >= 1'000'000) {
        std::snprintf(text.data(), text.size(), "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else {
        std::snprintf(text.data(), text.size(), "%.0f KB",
                      std::max(1.0, static_cast<double>(bytes) / 1e3));
    }
    return text.data();
}

std::atomic<bool> stop_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

extern "C" void askToStop(int /*signal*/) {
    stop_asked.store(true);
}

// A signal stops the export between two frames: the main thread then removes what is made.
void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

std::string timeText(Time at) {
    return replay::clockText(at, at.count() % 1'000'000'000 != 0);
}

} // namespace

std::int64_t frameCount(const ClipPlan& plan) {
    if (!plan.format) return 1;
    // Every k with k / fps < to - from.
    const std::int64_t span = (plan.to - plan.from).count();
    return (span * plan.fps + 999'999'999) / 1'000'000'000;
}

std::variant<int, ClipPlan> planClip(const ReplayOptions& options) {
    ClipPlan plan;
    plan.out = options.export_to;
    plan.force = options.force;
    plan.scale = options.scale.value_or(2);
    const std::string shown = printable(plan.out);
    const std::string ext = extensionOf(plan.out);
    if (ext == ".webm") plan.format = ClipFormat::webm;
    if (ext == ".mp4") plan.format = ClipFormat::mp4;
    if (ext == ".gif") plan.format = ClipFormat::gif;
    if (ext == ".webp") plan.format = ClipFormat::webp;
    if (!plan.format && ext != ".png") {
        return usage("--export makes .webm, .mp4, .gif, .webp or .png, not '" + shown +
                     "': the name's ending says which.");
    }
    if (!plan.format && !options.at)
        return usage("a .png is one frame: give its time with --at, such as --at 1:23.");
    if (plan.format && options.at) {
        return usage("--at goes with a .png; a clip runs --from one time --to another.");
    }
    if (!plan.format && (options.from || options.to || options.fps))
        return usage("a .png is one frame at --at: --from, --to and --fps are for clips.");
    const bool gif = plan.format == ClipFormat::gif;
    plan.fps = options.fps.value_or(gif ? gif_max_fps : 60);
    if (gif && plan.fps > gif_max_fps) {
        return usage("a .gif plays at most 50 frames/s as asked (its delays are whole "
                     "hundredths), not " +
                     std::to_string(plan.fps) + ".");
    }
    struct stat st {};
    if (!plan.force && ::lstat(plan.out.c_str(), &st) == 0)
        return usage(shown + " exists: --force replaces it.");
    return plan;
}

std::optional<int> fitClip(ClipPlan& plan, const ReplayOptions& options,
                           const replay::Recording& recording) {
    const Time end = recording.end;
    const auto past = [&](const char* option, Time at) {
        return usage(std::string(option) + " " + timeText(at) +
                     " is past the end of the recording (" + timeText(end) + ").");
    };
    if (options.at && *options.at > end) return past("--at", *options.at);
    if (options.from && *options.from >= end) return past("--from", *options.from);
    if (options.to && *options.to > end) return past("--to", *options.to);
    plan.from = options.at.value_or(options.from.value_or(Time{}));
    plan.to = options.to.value_or(end);
    if (plan.format && plan.from >= plan.to)
        return usage("the recording holds no game time to make a clip of.");
    return std::nullopt;
}

int makeClip(const replay::Recording& recording, const Frmskitter& start, const ClipPlan& plan,
             const std::string& shown, const std::atomic<bool>& stop) {
    replay::Player player(recording, start, replay::Player::Seeks::no);
    // A clock of the clip's own: the window's time is the frame's.
    Time now{};
    GameWindow window(nullptr, [&now] { return now; });
    const Time opened = window.openedAt();
    now = opened + plan.from;
    ClipDriver driver(player, opened);
    window.driveBy(&driver);
    window.show();
    // The focus frame on a button shows only in the active window.
    QApplication::setActiveWindow(&window);

    const int scale = plan.scale;
    const int width = layout::client_width_px * scale;
    const int height = layout::client_height_px * scale;
    // Video frames are whole 2 x 2 blocks: a black column and row more where the size is odd.
    const bool even = plan.format == ClipFormat::mp4 || plan.format == ClipFormat::webm;
    const int frame_width = even ? (width + 1) / 2 * 2 : width;
    const int frame_height = even ? (height + 1) / 2 * 2 : height;
    std::optional<ClipEncoder> encoder;
    const auto paint = [&] {
        QImage image = encoder ? encoder->spare() : QImage();
        if (image.isNull()) image = QImage(frame_width, frame_height, QImage::Format_RGB32);
        image.fill(Qt::black);
        image.setDevicePixelRatio(scale);
        window.render(&image, QPoint(), QRegion(window.rect()), QWidget::DrawChildren);
        image.setDevicePixelRatio(1);
        return image;
    };

    const auto hidden = hiddenNameFor(plan.out);
    if (!hidden) {
        std::fprintf(stderr, "skitterblaster: cannot write %s: %s\n", shown.c_str(),
                     std::strerror(errno));
        return clip_status_usage;
    }
    // The encoder lets go of the file before it goes.
    const auto failed = [&](const std::string& why) {
        encoder.reset();
        ::unlink(hidden->c_str());
        std::fprintf(stderr, "skitterblaster: cannot write %s: %s; no file made\n", shown.c_str(),
                     why.c_str());
        return clip_status_failed;
    };
    const auto stopped = [&] {
        encoder.reset();
        ::unlink(hidden->c_str());
        std::fprintf(stderr, "skitterblaster: stopped by a signal; %s not made\n", shown.c_str());
        return 0;
    };
    const std::int64_t frames = frameCount(plan);
    std::int64_t made = 0;
    const auto parted = [&] {
        if (const auto& d = player.divergence()) {
            std::fprintf(stderr,
                         "skitterblaster: the replay parts from its recording at %s (line %zu): "
                         "the clip ends there\n",
                         timeText(d->to).c_str(), d->line);
            return true;
        }
        return false;
    };
    if (!plan.format) {
        window.runDueTicks();
        parted();
        const QImage image = paint();
        if (stop.load()) return stopped();
        // Made in memory and written by us: a disk that fills is a write that fails, said with
        // its reason, and no image writer is left in the middle of its work.
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return failed("the PNG could not be made");
        if (const int error = writeWhole(*hidden, png); error != 0)
            return failed(std::string("cannot write the file: ") + std::strerror(error));
        made = 1;
    } else {
        try {
            encoder.emplace(*plan.format, *hidden, frame_width, frame_height, plan.fps);
            ClipProgress progress(shown, frames);
            for (; made < frames; ++made) {
                if (stop.load()) break;
                now = opened + plan.from + Time(made * 1'000'000'000LL / plan.fps);
                window.runDueTicks();
                if (parted()) break;
                if (!encoder->add(paint())) break;
                progress.show(made + 1);
            }
            if (stop.load()) {
                progress.clear();
                return stopped();
            }
            if (const std::string why = encoder->finish(); !why.empty()) {
                progress.clear();
                return failed(why);
            }
            progress.clear();
        } catch (const ClipError& error) {
            return failed(error.what());
        }
    }
    if (stop.load()) return stopped();
    if (const auto why = nameTheClip(*hidden, plan.out, plan.force)) return failed(*why);
    struct stat st {};
    const std::int64_t bytes = ::stat(plan.out.c_str(), &st) == 0 ? st.st_size : 0;
    const std::string size =
        std::to_string(frame_width) + "x" + std::to_string(frame_height) + ", " + sizeText(bytes);
    if (!plan.format) {
        std::fprintf(stderr, "%s: %s, %s\n", shown.c_str(), timeText(plan.from).c_str(),
                     size.c_str());
    } else {
        const Time length((made * 1'000'000'000LL + plan.fps - 1) / plan.fps);
        std::fprintf(stderr, "%s: %s at %d frames/s, %s\n", shown.c_str(), timeText(length).c_str(),
                     plan.fps, size.c_str());
    }
    return 0;
}

namespace {

QtMessageHandler qt_handler = nullptr;

// Qt's runtime directory is for a desktop session, which a clip has no use for: its warning that
// there is none would be the only line of a run on a server.
void withoutRuntimeDirWarning(QtMsgType type, const QMessageLogContext& context,
                              const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    if (qt_handler != nullptr) qt_handler(type, context, text);
}

} // namespace

int exportClip(int& argc, char** argv, const ReplayOptions& options,
               const std::string& program_version) {
    (void)program_version;
    auto planned = planClip(options);
    if (const int* status = std::get_if<int>(&planned)) return *status;
    auto& plan = std::get<ClipPlan>(planned);
    const std::string shown = printable(options.replay);
    const auto recording = replay::load(options.replay, shown);
    if (!recording) return replay::status_unreadable;
    if (const auto status = fitClip(plan, options, *recording)) return *status;
    if (recording->cut_short) {
        std::fprintf(stderr,
                     "skitterblaster: %s was cut short: the clip ends at its last line "
                     "(%s)\n",
                     shown.c_str(), timeText(recording->end).c_str());
    }
    catchStopSignals();
    // No display: the window is drawn in memory, at the clip's scale, with the game's own
    // fonts at their own sizes whatever the desktop asks.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_SCALE_FACTOR", std::to_string(plan.scale).c_str(), 1);
    for (const char* name :
         {"QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
          "QT_FONT_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        ::unsetenv(name);
    setUpPlatform();
    qt_handler = qInstallMessageHandler(withoutRuntimeDirWarning);
    // Qt's own options are for a window on a display: a clip is drawn offscreen whatever they say.
    int qt_argc = 1;
    std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "skitterblaster";
    std::array<char*, 2> qt_argv{program.data(), nullptr};
    QApplication app(qt_argc, qt_argv.data());
    awaitFonts();
    if (!fonts::isBlackFace(fonts::heavy(16))) {
        std::fprintf(stderr, "skitterblaster: the Lato Black face is missing (Debian package "
                             "fonts-lato); captions fall back to a lighter face.\n");
    }
    return makeClip(*recording, Frmskitter{}, plan, printable(plan.out), stop_asked);
}

} // namespace skitter
