// SPDX-License-Identifier: MIT
#include "window_sequence.h"

#include "bytes.h"
#include "checkpoints.h"
#include "invariants.h"
#include "window/game_window.h"
#include "window/wake_up_schedule.h"
#include "window/window_probe.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace skitter::fuzz {
namespace {

using invariants::Event;
using namespace std::chrono_literals;
using Time = GameClock::Time;

// Thrown once a broken check has been reported, to end the run.
struct Broken {};

// What one input may cost: a motion or second tick counts 1, a frame painted 40, a comparison
// of the screen with a full repaint 400; some twenty frames. The comparison at the end of
// every input comes on top.
constexpr long budget = 800;

// The keys the fuzzer presses: the game's, the focus keys, the mnemonics, Ctrl+Q's Q, the
// modifiers themselves and a few that must do nothing.
constexpr std::array<Qt::Key, 32> keys{
    Qt::Key_Left,    Qt::Key_Up,      Qt::Key_Right,  Qt::Key_Down,      Qt::Key_F12,
    Qt::Key_Tab,     Qt::Key_Backtab, Qt::Key_Space,  Qt::Key_Return,    Qt::Key_Enter,
    Qt::Key_S,       Qt::Key_N,       Qt::Key_Q,      Qt::Key_Escape,    Qt::Key_A,
    Qt::Key_0,       Qt::Key_F1,      Qt::Key_F4,     Qt::Key_F11,       Qt::Key_Shift,
    Qt::Key_Control, Qt::Key_Alt,     Qt::Key_Meta,   Qt::Key_Home,      Qt::Key_End,
    Qt::Key_PageUp,  Qt::Key_Delete,  Qt::Key_Insert, Qt::Key_Backspace, Qt::Key_CapsLock,
    Qt::Key_Menu,    Qt::Key_unknown};

// The key code the game knows a Qt key by, 0 for every key it ignores.
int16_t gameCode(int key) {
    switch (key) {
    case Qt::Key_Left:
        return vk_left;
    case Qt::Key_Up:
        return vk_up;
    case Qt::Key_Right:
        return vk_right;
    case Qt::Key_Down:
        return vk_down;
    case Qt::Key_F12:
        return vk_f12;
    default:
        return 0;
    }
}

bool isArrow(int key) {
    const int16_t code = gameCode(key);
    return code != 0 && code != vk_f12;
}

Qt::KeyboardModifiers modifiersOf(uint8_t bits) {
    Qt::KeyboardModifiers m;
    if ((bits & 1U) != 0) m |= Qt::ShiftModifier;
    if ((bits & 2U) != 0) m |= Qt::ControlModifier;
    if ((bits & 4U) != 0) m |= Qt::AltModifier;
    if ((bits & 8U) != 0) m |= Qt::MetaModifier;
    if ((bits & 16U) != 0) m |= Qt::KeypadModifier;
    return m;
}

// The text a key types, as the platform would give it.
QString textOf(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Space) return QStringLiteral(" ");
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const auto c = static_cast<char>((modifiers & Qt::ShiftModifier) ? key : key + 32);
        return QString(QChar::fromLatin1(c));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar::fromLatin1(static_cast<char>(key)));
    return {};
}

// Runs what the event loop would run now, except timers and socket notifiers: those are the
// wake-up and Qt's own timers, which fire as the fake time says.
void settle() {
    const auto flags = QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    QCoreApplication::processEvents(flags);
    QCoreApplication::sendPostedEvents();
}

// Kept until the QApplication goes (and never destroyed at exit, after Qt's thread storage).
QWidget*& theOtherWindow() {
    static QWidget* other = nullptr;
    return other;
}

// Another application's window, to take the activation and the keyboard away.
QWidget& otherWindow() {
    QWidget*& other = theOtherWindow();
    if (other == nullptr) {
        other = new QWidget;
        other->setWindowTitle(QStringLiteral("another window"));
        other->resize(200, 100);
        other->show();
        settle();
    }
    return *other;
}

template <typename... Parts> std::string text(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

// The game's window, made once: opening a window costs milliseconds, more than a whole run.
// Each run starts it afresh (see Session).
struct Rig {
    std::shared_ptr<Time> time = std::make_shared<Time>(1h);
    GameWindow window{nullptr, [t = time] { return *t; }};
};

Rig*& theRig() {
    static Rig* rig = nullptr;
    return rig;
}

Rig& rig() {
    if (theRig() == nullptr) theRig() = new Rig;
    return *theRig();
}

class Session {
  public:
    // Brings the window to the start the choice names, as it would stand in a program just
    // started (from a checkpoint: just after the checkpoint's state was set): the game, the
    // clock's cadences from now, the focus, the picture on screen painted in full, and no key
    // or button held, nothing of the last run's wake-ups or Qt state left to matter.
    explicit Session(uint8_t choice)
        : time_(*rig().time), w_(rig().window), frame_(frameOf(w_.screen())) {
        // Every timer off, then, ten seconds on, on as the start has it: each cadence begins
        // then, and nothing of the last run's times reaches over (a double click, a tick).
        const Frmskitter start =
            choice >= 192 ? checkpoint(choice % checkpoint_count) : Frmskitter{};
        Frmskitter stopped = start;
        stopped.Tmr1.enabled = stopped.Tmr2.enabled = stopped.Tmr3.enabled = false;
        stopped.paused = 0;
        probe(w_).game() = stopped;
        probe(w_).followGame();
        time_ += 10s;
        probe(w_).game() = start;
        probe(w_).followGame();
        w_.show();
        w_.activateWindow();
        settle();
        // The pointer away from every control, and a press of a button no run uses, so that
        // the first click of this run is no double click.
        qt_handleMouseEvent(w_.windowHandle(), QPointF(-20, -20), w_.mapToGlobal(QPointF(-20, -20)),
                            Qt::ExtraButton24, Qt::ExtraButton24, QEvent::MouseButtonPress, {}, 0);
        qt_handleMouseEvent(w_.windowHandle(), QPointF(-20, -20), w_.mapToGlobal(QPointF(-20, -20)),
                            {}, Qt::ExtraButton24, QEvent::MouseButtonRelease, {}, 0);
        input_start_ = time_;
        w_.repaint();
        probe(w_).wakeUp();
        settle();
        last_wake_up_ = time_;
        for (const TimerId id : GameClock::tie_order)
            ticks_seen_[index(id)] = probe(w_).clock().ticksRun(id);
        start_shown_ = w_.game().Cmdstart.visible;
        new_shown_ = w_.game().Cmdnew.visible;
        last_ = w_.game();
        watcher_.emplace(w_.game());
        record(invariants::checkState(w_.game()), "in the opening state");
        probe(w_).setAfterEachHandler([this] { afterHandler(); });
        afterEvent("opening the window");
    }

    // Lets go of what this run held, for the next one.
    ~Session() {
        probe(w_).setAfterEachHandler({});
        for (const int key : held_)
            send(QGuiApplication::focusWindow(), QEvent::KeyRelease, key, {}, {}, false);
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            if (!(buttons_ & button)) continue;
            buttons_ &= ~Qt::MouseButtons(button);
            qt_handleMouseEvent(w_.windowHandle(), QPointF(-20, -20),
                                w_.mapToGlobal(QPointF(-20, -20)), buttons_, button,
                                QEvent::MouseButtonRelease, {}, timestamp());
        }
        fireQtTimers(true);
        settle();
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[nodiscard]] const Outcome& outcome() const { return outcome_; }
    [[nodiscard]] bool spent() const { return cost_ >= budget; }

    // A key pressed (again, when it is held: the platform's autorepeat) or released.
    void key(bool press, int key, Qt::KeyboardModifiers modifiers, bool stray) {
        const bool held = held_.count(key) != 0;
        if (!press && !held && !stray) return;
        QWindow* const target = QGuiApplication::focusWindow();
        const bool toPanel = target == w_.windowHandle() &&
                             QApplication::focusWidget() == probe(w_).keyPanel() &&
                             probe(w_).keyPanel()->isEnabled();
        const Frmskitter before = w_.game();
        const QString typed = textOf(key, modifiers);
        if (press) {
            if (held) send(target, QEvent::KeyRelease, key, modifiers, typed, true);
            send(target, QEvent::KeyPress, key, modifiers, typed, held);
            held_.insert(key);
            if (toPanel && isArrow(key)) on_panel_.insert(key);
        } else {
            send(target, QEvent::KeyRelease, key, modifiers, typed, false);
            held_.erase(key);
            if (toPanel) on_panel_.erase(key);
        }
        afterEvent(press ? "a key press" : "a key release");
        if (toPanel) checkKey(press, key, before);
    }

    void mouse(bool press, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
               bool activates) {
        if (!w_.isVisible()) return;
        if (press && activates && !w_.isActiveWindow()) {
            // Click to focus, as window managers do.
            w_.activateWindow();
            settle();
            afterEvent("a click that activates the window");
        }
        if (press) {
            buttons_ |= button;
        } else {
            if (!(buttons_ & button)) return;
            buttons_ &= ~Qt::MouseButtons(button);
        }
        qt_handleMouseEvent(w_.windowHandle(), at, w_.mapToGlobal(at), buttons_, button,
                            press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                            modifiers, timestamp());
        afterEvent(press ? "a mouse press" : "a mouse release");
    }

    // A click in the middle of one of the three controls, shown or not.
    void clickOn(uint8_t which) {
        const std::array<QWidget*, 3> controls{probe(w_).startButton(), probe(w_).keyPanel(),
                                               probe(w_).newGameButton()};
        const QPoint at = controls[which % 3]->geometry().center();
        mouse(true, at, Qt::LeftButton, {}, true);
        mouse(false, at, Qt::LeftButton, {}, false);
    }

    void activate(bool ours) {
        QWidget& other = otherWindow();
        (ours ? static_cast<QWidget&>(w_) : other).activateWindow();
        settle();
        afterEvent(ours ? "activating the window" : "activating another window");
    }

    void hideOrShow() {
        w_.setVisible(!w_.isVisible());
        settle();
        afterEvent(w_.isVisible() ? "showing the window" : "hiding the window");
    }

    // Time passes by `step`; awake, the window wakes whenever it asked to on the way, else
    // (a stall) only once, late, at the end.
    void pass(Time step, bool awake) {
        const Time target = time_ + std::max(step, Time::zero());
        if (awake) {
            while (const auto next = probe(w_).nextWakeUp()) {
                if (*next > target || spent()) break;
                time_ = std::max(*next, time_);
                fireQtTimers();
                wakeUp();
            }
        }
        time_ = target;
        fireQtTimers();
        if (const auto next = probe(w_).nextWakeUp(); next && *next <= time_) wakeUp();
        afterEvent("time passing");
    }

    // To the next wake-up, and a little before or after it.
    void toNextWakeUp(int delta) {
        if (const auto next = probe(w_).nextWakeUp()) pass(*next - time_ + Time(delta), true);
    }

    // The next frame, and then what the frames left on screen against a full repaint.
    void look() {
        if (!w_.isVisible()) return;
        if (const auto next = probe(w_).nextWakeUp()) pass(*next - time_, true);
        settle();
        cost_ += 400;
        const auto* store = dynamic_cast<const QImage*>(w_.backingStore()->paintDevice());
        if (store == nullptr) return;
        // Painted afresh into an image kept from run to run: a new one of 2.4 MB each time
        // costs more than the rest of a run.
        static QImage full;
        if (full.size() != store->size() || full.format() != store->format()) {
            full = QImage(store->size(), store->format());
        }
        full.setDevicePixelRatio(store->devicePixelRatio());
        w_.render(&full);
        const auto bytes = static_cast<std::size_t>(full.bytesPerLine());
        for (int y = 0; y < full.height(); ++y) {
            if (std::memcmp(store->constScanLine(y), full.constScanLine(y), bytes) == 0) continue;
            // To see the two pictures: SKITTER_FUZZ_PICTURES=DIR.
            if (const QByteArray dir = qgetenv("SKITTER_FUZZ_PICTURES"); !dir.isEmpty()) {
                store->save(QString::fromLocal8Bit(dir) + QStringLiteral("/frames.png"));
                full.save(QString::fromLocal8Bit(dir) + QStringLiteral("/full-repaint.png"));
            }
            for (int x = 0; x < full.width(); ++x) {
                if (store->pixel(x, y) == full.pixel(x, y)) continue;
                record(text("the frames left pixel ", x, ", ", y, " as ", std::hex,
                            store->pixel(x, y), " where a full repaint has ", full.pixel(x, y)),
                       "");
                break;
            }
            break;
        }
        stopIfBroken();
    }

  private:
    static Time frameOf(const QScreen* screen) {
        const qreal hz =
            screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
        return Time(static_cast<std::int64_t>(std::ceil(1e9 / hz)));
    }
    static std::size_t index(TimerId id) { return static_cast<std::size_t>(id); }

    int timestamp() const {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(time_).count());
    }

    void send(QWindow* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
              const QString& typed, bool autoRepeat) {
        if (target == nullptr) return;
        qt_handleKeyEvent(target, type, key, modifiers, typed, autoRepeat);
    }

    void wakeUp() {
        probe(w_).wakeUp();
        last_wake_up_ = time_;
        settle();
        cost_ += 40;
        if (!probe(w_).clock().nextViewTick() && probe(w_).nextWakeUp()) {
            record("the window wakes again with nothing on screen to change", "after a wake-up");
        }
    }

    // Qt's own timers on the window's buttons (a mnemonic clicks after a short press
    // animation) fire on the fake time too.
    void fireQtTimers(bool all = false) {
        for (QObject* button : {static_cast<QObject*>(probe(w_).startButton()),
                                static_cast<QObject*>(probe(w_).newGameButton())}) {
            for (const auto& timer :
                 QAbstractEventDispatcher::instance()->registeredTimers(button)) {
                const auto seen = qt_timers_.find(timer.timerId);
                if (!all && (seen == qt_timers_.end() ||
                             time_ - seen->second < std::chrono::milliseconds(timer.interval))) {
                    continue;
                }
                if (seen != qt_timers_.end()) qt_timers_.erase(seen);
                QTimerEvent event(timer.timerId);
                QCoreApplication::sendEvent(button, &event);
                settle();
            }
        }
    }

    void noteQtTimers() {
        std::map<int, Time> now;
        for (QObject* button : {static_cast<QObject*>(probe(w_).startButton()),
                                static_cast<QObject*>(probe(w_).newGameButton())}) {
            for (const auto& timer :
                 QAbstractEventDispatcher::instance()->registeredTimers(button)) {
                const auto seen = qt_timers_.find(timer.timerId);
                now[timer.timerId] = seen == qt_timers_.end() ? time_ : seen->second;
            }
        }
        qt_timers_ = std::move(now);
    }

    // After every handler the window runs: which one it was, told by the clock's counts and
    // the buttons, and the game's invariants.
    void afterHandler() {
        const Frmskitter& g = w_.game();
        std::optional<Event> event;
        for (const TimerId id : GameClock::tie_order) {
            const auto ran = probe(w_).clock().ticksRun(id);
            if (ran == ticks_seen_[index(id)]) continue;
            ticks_seen_[index(id)] = ran;
            event = id == TimerId::Tmr1 ? Event::Churn
                                        : (id == TimerId::Tmr2 ? Event::Second : Event::Motion);
            if (id != TimerId::Tmr1) ++cost_;
        }
        if (!event) {
            event = start_shown_ && !g.Cmdstart.visible
                        ? Event::Start
                        : (new_shown_ && !g.Cmdnew.visible ? Event::NewGame : Event::KeyDown);
        }
        if (event == Event::KeyDown) {
            // Neither a tick nor a click of a shown button: a key handler, which changes the
            // steering, the pause and what the pause switches, and nothing else.
            Frmskitter keyed = last_;
            keyed.steer = g.steer;
            keyed.paused = g.paused;
            keyed.Tmr2.enabled = g.Tmr2.enabled;
            keyed.Tmr3.enabled = g.Tmr3.enabled;
            keyed.Lblpause.visible = g.Lblpause.visible;
            if (!(keyed == g)) {
                record(
                    "an input reached the game that was neither a key nor a shown button's click",
                    "");
            }
        }
        last_ = g;
        start_shown_ = g.Cmdstart.visible;
        new_shown_ = g.Cmdnew.visible;
        ++outcome_.events;
        outcome_.mostBalls = std::max<int>(outcome_.mostBalls, g.ballcount);
        if (in_play_ && g.Cmdnew.visible) ++outcome_.gamesOver;
        in_play_ = g.Pic1.enabled;
        if (!watcher_) return;
        const std::string failure = watcher_->after(*event, g);
        if (!failure.empty()) record(failure, invariants::eventName(*event));
    }

    // After every Qt event: the window's own promises.
    void afterEvent(const char* what) {
        noteQtTimers();
        const Frmskitter& g = w_.game();
        QWidget* const allowed =
            g.Cmdstart.visible
                ? static_cast<QWidget*>(probe(w_).startButton())
                : (g.Pic1.enabled ? static_cast<QWidget*>(probe(w_).keyPanel())
                                  : static_cast<QWidget*>(probe(w_).newGameButton()));
        if (w_.focusWidget() != allowed)
            record("the focus is on a control the game does not allow", what);
        if (w_.isActiveWindow() && QApplication::focusWidget() != allowed) {
            record("the active window's focus is on a control the game does not allow", what);
        }
        if (probe(w_).startButton()->isVisibleTo(&w_) != g.Cmdstart.visible ||
            probe(w_).newGameButton()->isVisibleTo(&w_) != g.Cmdnew.visible ||
            probe(w_).keyPanel()->isEnabled() != g.Pic1.enabled) {
            record("a control is shown or enabled other than the game has it", what);
        }
        // The arrows held on the panel when the focus left it were released in the game (at
        // game over the panel is off, and the key-ups are lost, as the game expects).
        const bool panelFocused = QApplication::focusWidget() == probe(w_).keyPanel();
        if (panel_focused_ && !panelFocused) {
            for (const int arrow : on_panel_) {
                if (g.Pic1.enabled && g.steer == steerCode(arrow)) {
                    record("an arrow held when the focus left the key panel still steers", what);
                }
            }
            on_panel_.clear();
        }
        panel_focused_ = panelFocused;
        // A wake-up is due for every tick that can change the view: in the next frame slot at
        // the latest while the window is seen, a few times a second after the last wake-up
        // while it is not. A second tick due within a frame before a motion tick may wait for
        // it, so that one frame shows both.
        if (w_.isVisible()) {
            if (auto tick = probe(w_).clock().nextViewTick()) {
                const auto motion = probe(w_).clock().nextDue(TimerId::Tmr3);
                if (motion && *motion > *tick && *motion - *tick < probe(w_).frameInterval())
                    tick = motion;
                const Time slot = probe(w_).onScreen()
                                      ? std::max(last_wake_up_, probe(w_).lastFrameAt()) + frame_
                                      : last_wake_up_ + wake_ups::unseen_interval;
                const auto next = probe(w_).nextWakeUp();
                if (!next || *next > std::max(*tick, slot)) {
                    record(text("no wake-up for the next tick at ", tick->count(),
                                " ns: ", next ? next->count() : -1, " ns, the last at ",
                                last_wake_up_.count(), " ns"),
                           what);
                }
            }
        }
        stopIfBroken();
    }

    static int16_t steerCode(int arrow) {
        switch (arrow) {
        case Qt::Key_Right:
            return 1;
        case Qt::Key_Down:
            return 2;
        case Qt::Key_Left:
            return 3;
        case Qt::Key_Up:
            return 4;
        default:
            return 0;
        }
    }

    // A key that reached the key panel in play did what the game's key handlers say.
    void checkKey(bool press, int key, const Frmskitter& before) {
        const Frmskitter& g = w_.game();
        if (!g.Pic1.enabled || QApplication::focusWidget() != probe(w_).keyPanel()) return;
        int16_t steer = before.steer;
        int16_t paused = before.paused;
        if (press && isArrow(key)) steer = steerCode(key);
        if (press && key == Qt::Key_F12) paused = static_cast<int16_t>(1 - paused);
        if (!press && isArrow(key) && steer == steerCode(key)) steer = 0;
        if (g.steer != steer || g.paused != paused) {
            record(text("a ", press ? "press" : "release", " of Qt key ", std::hex, key,
                        " on the key panel left steer ", std::dec, g.steer, " and paused ",
                        g.paused, " (expected ", steer, " and ", paused, ")"),
                   "");
        }
        stopIfBroken();
    }

    void record(const std::string& failure, const char* where) {
        if (failure.empty() || !outcome_.held) return;
        outcome_.held = false;
        std::fprintf(stderr, "broken %s%s at %lld ns, event %ld: %s\n", *where ? "after " : "",
                     where, static_cast<long long>(time_.count()), outcome_.events,
                     failure.c_str());
    }

    void stopIfBroken() const {
        if (!outcome_.held) throw Broken{};
    }

    Time& time_;
    GameWindow& w_;
    Time frame_;
    Time input_start_{};
    Time last_wake_up_{};
    std::optional<invariants::Watcher> watcher_;
    Frmskitter last_; // as the last handler left it
    std::array<std::uint64_t, 3> ticks_seen_{};
    bool start_shown_ = false;
    bool new_shown_ = false;
    bool in_play_ = false;
    bool panel_focused_ = false;
    std::set<int> held_;     // keys down on the keyboard
    std::set<int> on_panel_; // arrows pressed on the key panel and not released there
    Qt::MouseButtons buttons_;
    std::map<int, Time> qt_timers_; // Qt timers of the buttons, by id, and when first seen
    Outcome outcome_;
    long cost_ = 0;
};

constexpr std::array<Qt::MouseButton, 3> mouse_buttons{Qt::LeftButton, Qt::RightButton,
                                                       Qt::MiddleButton};

void play(Bytes& in, Session& s) {
    while (!in.empty() && !s.spent()) {
        const uint8_t op = in.byte();
        const bool high = (op & 0x80U) != 0;
        switch (op % 14) {
        case 0:
        case 1: {
            const uint8_t k = in.byte();
            s.key(op % 14 == 0, keys[k % keys.size()], modifiersOf(in.byte()), (k & 0x80U) != 0);
            break;
        }
        case 2:
        case 3: {
            // Any key at all: Latin-1 or one of Qt's special keys.
            const uint16_t k = in.word();
            const int key = (k & 0x8000U) != 0 ? 0x01000000 | (k & 0xffU) : (k & 0xffU);
            s.key(op % 14 == 2, key, modifiersOf(in.byte()), true);
            break;
        }
        case 4:
        case 5: {
            const QPoint at(in.word() % 1000 - 15, in.word() % 640 - 15);
            const uint8_t b = in.byte();
            s.mouse(op % 14 == 4, at, mouse_buttons[b % 3], modifiersOf(b >> 2U), high);
            break;
        }
        case 6:
            s.clickOn(in.byte());
            break;
        case 7:
            s.activate(high);
            break;
        case 8:
            s.hideOrShow();
            break;
        case 9:
            // Within one frame, to the 256 ns.
            s.pass(Time(256 * static_cast<long>(in.word() % 65'104)), true);
            break;
        case 10:
            // A few frames.
            s.pass(Time(16'666'667) * (in.byte() % 32 + 1), true);
            break;
        case 11:
            // A stall: the process stopped, the machine suspended.
            s.pass(GameClock::max_backlog + std::chrono::milliseconds(in.word()) + 1ns, false);
            break;
        case 12:
            s.toNextWakeUp(static_cast<int>(in.byte() % 5) - 2);
            break;
        default:
            s.look();
            break;
        }
    }
    s.look();
}

} // namespace

void closeWindows() {
    delete theRig();
    theRig() = nullptr;
    delete theOtherWindow();
    theOtherWindow() = nullptr;
}

Outcome playWindowEvents(const uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    std::optional<Session> s;
    try {
        s.emplace(in.byte());
        play(in, *s);
    } catch (const Broken&) {
        // Reported where it broke; the outcome says so.
    }
    return s ? s->outcome() : Outcome{false};
}

} // namespace skitter::fuzz
