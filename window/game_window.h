// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"
#include "game/input.h"
#include "game/play_listener.h"
#include "paint/field_image.h"
#include "paint/field_output.h"
#include "paint/field_puts_x.h"
#include "paint/field_surface_wayland.h"
#include "paint/frame_painter.h"
#include "paint/layout.h"
#include "paint/view_areas.h"
#include "window/cover_watch.h"
#include "window/key_panel.h"
#include "window/wake_up_timer.h"
#include "window/window_driver.h"

#include <QPushButton>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace skitter {

// The one window of the game. Every Qt event takes the same path: the game clock first runs
// every tick that fell due before the event, then the event calls one handler of the game, then
// the window brings its widgets and focus, and the clock its cadences, in line with what the
// handler left, and marks the view for the next frame.
//
// The window wakes only for input and for frames: while the second or the motion tick runs, the
// next wake-up is their next due tick, but never sooner than one display frame after the last
// frame painted; on the title, paused and game-over screens nothing wakes it, and the churn
// ticks that fell due meanwhile run with the next event. While nobody can see the window
// (minimised, hidden, fully covered) it paints nothing and wakes only a few times a second, so
// that the game goes on in time and its end comes when it is due.
class GameWindow : public QWidget, private GameClock::Runner {
    Q_OBJECT
  public:
    using TimerId = skitter::TimerId;
    using Time = GameClock::Time;
    // A monotonic clock; tests give a fake one.
    using TimeSource = std::function<Time()>;

    explicit GameWindow(QWidget* parent = nullptr, TimeSource timeSource = {});
    ~GameWindow() override;

    [[nodiscard]] const Frmskitter& game() const { return game_; }

    // The listener hears every input that reaches the game, every stall of the clock, every
    // second tick and the window's going; nothing when null. Set before the window is shown, or
    // cleared; it outlives the window or is cleared first.
    void reportTo(PlayListener* listener) { listener_ = listener; }
    // A driven window shows the driver's game and plays none of its own: the keys go to the
    // driver, and nothing of the keyboard and mouse reaches a game. Set before the window is
    // shown; the driver outlives the window.
    void driveBy(WindowDriver* driver);
    // When the game clock started: game times count from here.
    [[nodiscard]] Time openedAt() const { return opened_; }
    // Game time since the window opened, as far as the clock has run.
    [[nodiscard]] Time gameTime() const { return clock_.gameTime() - opened_; }
    // Runs the ticks due by now (a closing summary then shows the game at its end).
    void runDueTicks() { catchUp(now_()); }
    // An input for the game from any source (the keys and buttons, or another): the ticks due
    // before it first, then its handler, if it reaches one. A driven window takes none.
    void deliver(const Input& input);
    // The driver has something new to show that came from elsewhere than the window's own
    // time or input (more of a recording still being made).
    void driverHasNews();
    // A driven window stops being driven and plays `game` on from game time `at`, its clock on
    // the cadences of `times`, whose times are game times (a replay taken over).
    void playOn(const Frmskitter& game, const GameClock& times, Time at);
    // Says once on stderr why the field goes through Qt's backing store on Wayland, when it
    // cannot have a surface of its own (--verbose).
    void setVerbose(bool verbose) { verbose_ = verbose; }

  signals:
    // F10 while playing: the picture of the window is asked for (the game never hears the key).
    void pictureAsked();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Tests, benchmarks and probes reach inside through it (window/window_probe.h).
    friend class WindowProbe;

    // Runs one tick of a timer now through the same binding as the clock.
    void fireTimer(TimerId id);
    // What a wake-up does: runs the ticks due by now and paints what changed.
    void wakeUp();
    // After a probe wrote the game's state: the widgets and the clock follow it.
    void followGame();

    // The clock's binding: runs ticks through the same path as every other event.
    void runTicks(TimerId id, std::uint64_t count) override;
    void catchUp(Time now);
    // The driver's game on show.
    void showDriven();
    void scheduleWakeUp();

    // Runs one handler of the game and brings the window in line with the result.
    void handle(const std::function<void()>& handler, bool changesView = true);
    void bringInLine(QWidget* focusedBefore);
    QWidget* focusTarget(QWidget* focusedBefore) const;
    bool onFrame();
    // What the next frame shows: the game, and a driver's bar over it.
    [[nodiscard]] view::Snapshot snapshot() const;
    // A mouse event in the window, for the driver: none reaches the shown game.
    bool pointerToDriver(QObject* watched, QEvent* event);
    // Brings the kept field to `now` and sends what changed; whether anything did.
    bool putField(const view::Snapshot& now);
    void usePutsFor(const QWindow& window);
    // On Wayland, the field's subsurface made afresh for the window's surface and scale, or
    // kept while it still fits them.
    void followFieldSurface();
    // The field's way of its own given up; Qt paints the field from now on, until another.
    void dropPuts();
    [[nodiscard]] const FieldSurfaceWayland* fieldSurface() const;
    // A paint while the puts take the field: the field from the kept image, the rest afresh.
    void paintWithField(QPainter& painter, const QRegion& region, const view::Snapshot& now,
                        qreal dpr);
    // The pixels the next frame repaints to show `now`.
    [[nodiscard]] QRegion pendingRegion(const view::Snapshot& now) const;
    // The child widgets, which lie over the window's own painting.
    [[nodiscard]] std::array<const QWidget*, 3> controls() const;
    void refreshOnScreen();
    void followScreen(QScreen* screen);
    // The window icon comes after the first frame, or this long after the window is shown.
    static constexpr std::chrono::milliseconds icon_wait{250};
    void setIconOnce();

    TimeSource now_;
    std::function<void()> after_each_handler_;
    Frmskitter game_;
    GameClock clock_;
    Time opened_{}; // when the clock started: game times count from here
    PlayListener* listener_ = nullptr;
    WindowDriver* driver_ = nullptr;
    std::uint64_t driven_changes_ = 0; // the driver's changes() last shown
    QPushButton* cmdstart_ = nullptr;
    QPushButton* cmdnew_ = nullptr;
    KeyPanelWidget* pic1_ = nullptr;
    WakeUpTimer wake_up_;
    CoverWatch cover_watch_;
    Time frame_interval_;
    Time last_wake_up_{};
    Time last_frame_{}; // the last wake-up that asked for a paint
    bool on_screen_ = false;
    QMetaObject::Connection refresh_rate_;
    std::optional<Time> next_wake_up_;
    bool running_handlers_ = false; // focus changes inside a handler must not run ticks
    bool dirty_ = false;            // the first frame comes with the window's first expose
    bool icon_set_ = false;
    int frames_painted_ = 0;
    long wake_ups_ = 0;
    std::chrono::nanoseconds paint_time_{};

    // What the window showed at its last paint, and the areas that paint left out although
    // they had changed: those are still to be painted, whatever the next comparison says.
    view::Snapshot shown_;
    view::Areas unpainted_{view::Area::whole};

    FramePainter frame_painter_;
    // On X with shared memory the field goes to the screen as puts of its own, and on Wayland
    // through a subsurface with a buffer of its own, from an image kept from frame to frame; Qt
    // paints the field's area only when it repaints all of it (an expose, a new scale), or
    // while the output cannot show it. Elsewhere Qt paints every frame, the field included.
    std::unique_ptr<FieldOutput> puts_;
    FieldImage field_;              // after puts_: its memory may be theirs
    bool field_through_qt_ = false; // the output cannot show the field: Qt paints its changes
    bool look_for_surface_ = false; // a new wl_surface or scale: a subsurface may fit it
    FieldSurfaceWayland::SetUp surface_set_up_;
    bool verbose_ = false;
    bool said_why_ = false;
    std::vector<QRect> device_places_;
    std::vector<QRect> covered_;
};

} // namespace skitter
