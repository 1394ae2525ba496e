// SPDX-License-Identifier: MIT
#include "window/game_window.h"

#include "paint/fatal.h"
#include "paint/fonts.h"
#include "paint/pictures.h"
#include "window/flat_face_button.h"
#include "window/keys.h"
#include "window/wake_up_schedule.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <utility>

namespace skitter {

using namespace layout;

namespace {

// One style for the buttons of every window, so that the face colour shows the same on every
// desktop. The application owns it: it outlives every window, and takes the style with it when
// it goes (a later application makes a new one).
QStyle* buttonStyle() {
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        if (style != nullptr) style->setParent(QCoreApplication::instance());
    }
    return style;
}

QPushButton* makeButton(const char* caption, const QColor& face, const QRect& rect,
                        QWidget* parent) {
    auto* button = new FlatFaceButton(QString::fromLatin1(caption), parent);
    // Without the style (a Qt built without it) the buttons take the application's.
    if (QStyle* const style = buttonStyle(); style != nullptr) button->setStyle(style);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::ButtonText, Qt::black);
    button->setPalette(palette);
    button->setFont(fonts::plain());
    button->setGeometry(rect);
    button->setFocusPolicy(Qt::StrongFocus);
    // Outside a dialog a push button ignores Enter unless it is an auto-default button.
    button->setAutoDefault(true);
    return button;
}

GameClock::Time frameIntervalOf(const QScreen* screen) {
    // Never faster than the display; a screen that reports no rate is taken as 60 Hz.
    const qreal hz = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return GameClock::Time(static_cast<std::int64_t>(std::ceil(1e9 / hz)));
}

// F10, pressed (not held) or released, with no modifier.
bool isPictureKey(const QEvent& event) {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return false;
    const auto& key = static_cast<const QKeyEvent&>(event);
    return key.key() == Qt::Key_F10 && key.modifiers() == Qt::NoModifier && !key.isAutoRepeat();
}

GameWindow::TimeSource orSteadyClock(GameWindow::TimeSource source) {
    if (source) return source;
    return [] {
        return std::chrono::duration_cast<GameClock::Time>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

} // namespace

GameWindow::GameWindow(QWidget* parent, TimeSource timeSource)
    : QWidget(parent), now_(orSteadyClock(std::move(timeSource))), clock_(game_, now_()) {
    opened_ = clock_.gameTime();
    // The opening screen's text is drawn while the window is set up and shown.
    frame_painter_.prepareCaptions(view::snapshotOf(game_), devicePixelRatioF());
    setWindowTitle(QStringLiteral("Skitterblaster"));
    // Ctrl+Q closes the window as in other Qt applications; the game has no use for the key.
    // Spelt out: QKeySequence::Quit is empty where the platform theme knows no quit key.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            &QWidget::close);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(skitter::palette::silver));
    setPalette(palette);
    resize(client_width_px, client_height_px);

    cmdstart_ = makeButton("&Start", yellow, cmdstart_rect, this);
    pic1_ = new KeyPanelWidget(this);
    pic1_->setGeometry(pic1_rect);
    cmdnew_ = makeButton("&New game", green, cmdnew_rect, this);
    setTabOrder(cmdstart_, pic1_);
    setTabOrder(pic1_, cmdnew_);

    // A button clicks only while the game shows it (reachesHandler): the click of a mnemonic
    // comes after a short press animation, by when another click may have started the game and
    // hidden the button.
    connect(cmdstart_, &QPushButton::clicked, this,
            [this] { deliver({.kind = InputKind::start}); });
    connect(cmdnew_, &QPushButton::clicked, this,
            [this] { deliver({.kind = InputKind::new_game}); });
    connect(pic1_, &KeyPanelWidget::keyDown, this, [this](int16_t code, int16_t shift) {
        deliver({.kind = InputKind::key_down, .code = code, .shift = shift});
    });
    connect(pic1_, &KeyPanelWidget::keyUp, this, [this](int16_t code, int16_t shift) {
        deliver({.kind = InputKind::key_up, .code = code, .shift = shift});
    });

    // The opening state: the controls and focus as the game holds them.
    bringInLine(cmdstart_);

    frame_interval_ = frameIntervalOf(screen());
    last_wake_up_ = now_() - frame_interval_;
    last_frame_ = last_wake_up_;
    connect(&wake_up_, &WakeUpTimer::timeout, this, &GameWindow::wakeUp);
    connect(&cover_watch_, &CoverWatch::changed, this, &GameWindow::refreshOnScreen);
    // Every input event reaches the game only after the ticks that fell due before it.
    QCoreApplication::instance()->installEventFilter(this);
    scheduleWakeUp();
}

GameWindow::~GameWindow() {
    // The key panel loses the focus as the window goes; the key-ups of arrows still held must
    // not reach a game that is being taken apart, nor may the input that comes meanwhile.
    QCoreApplication::instance()->removeEventFilter(this);
    disconnect(pic1_, nullptr, this, nullptr);
    // The ticks due by then have run, the next ones have not: a replay to this time reaches
    // this state.
    if (listener_ != nullptr) listener_->windowGoing(gameTime(), game_);
}

void GameWindow::setIconOnce() {
    if (icon_set_) return;
    icon_set_ = true;
    try {
        setWindowIcon(pictures::windowIcon());
    } catch (const PictureError& error) {
        fatal(QString::fromStdString(error.what()));
    }
}

bool GameWindow::event(QEvent* event) {
    if (event->type() == QEvent::WinIdChange && windowHandle() != nullptr) {
        // A native window of our own, new or made afresh: follow its screen and its cover.
        cover_watch_.watch(*windowHandle());
        usePutsFor(*windowHandle());
        connect(windowHandle(), &QWindow::screenChanged, this, &GameWindow::followScreen,
                Qt::UniqueConnection);
        followScreen(windowHandle()->screen());
    }
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Show && !icon_set_) {
        // Six sizes of icon to decode and hand to the platform: not before the first frame,
        // unless that frame is long in coming (a window shown minimised).
        QTimer::singleShot(icon_wait, this, &GameWindow::setIconOnce);
    }
    switch (event->type()) {
    case QEvent::Show:
        // A window shown again on Wayland has a new surface.
        look_for_surface_ = !puts_;
        refreshOnScreen();
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        refreshOnScreen();
        break;
    default:
        break;
    }
    return result;
}

void GameWindow::followScreen(QScreen* screen) {
    // The frame cap follows the refresh rate of the screen the window is on, whenever either
    // changes.
    disconnect(refresh_rate_);
    if (screen != nullptr) {
        refresh_rate_ = connect(screen, &QScreen::refreshRateChanged, this,
                                [this, screen] { followScreen(screen); });
    }
    frame_interval_ = frameIntervalOf(screen);
    scheduleWakeUp();
}

bool GameWindow::eventFilter(QObject* watched, QEvent* event) {
    // Qt has already taken the new exposure into the window when the event is sent.
    if (event->type() == QEvent::Expose && watched == static_cast<QObject*>(windowHandle())) {
        // Qt would flush what its backing store holds of the field, which the puts have left
        // behind: marked before Qt handles the expose, the field is painted from the kept image
        // first.
        if (puts_) update(view::rectOf(view::Area::field));
        refreshOnScreen();
    }
    // The window's wl_surface goes with its hiding or its platform window: the subsurface on it
    // goes first.
    if (watched == static_cast<QObject*>(windowHandle()) && fieldSurface() != nullptr &&
        (event->type() == QEvent::Hide ||
         (event->type() == QEvent::PlatformSurface &&
          static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
              QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)))
        dropPuts();
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        // The window's native window first sees the key and mouse events, before Qt picks the
        // widget that gets them: a tick that moved the focus must do so before that choice.
        const bool ours = watched == static_cast<QObject*>(windowHandle()) ||
                          (watched->isWidgetType() &&
                           (watched == this || isAncestorOf(static_cast<QWidget*>(watched))));
        if (ours) catchUp(now_());
        if (ours && driver_ == nullptr && isPictureKey(*event)) {
            if (event->type() == QEvent::KeyPress) emit pictureAsked();
            return true;
        }
        // A driven window's mouse goes to its driver: no button of the shown game takes it.
        if (ours && driver_ != nullptr && event->type() != QEvent::KeyPress &&
            event->type() != QEvent::KeyRelease && pointerToDriver(watched, event))
            return true;
        // A driven window's keys go to its driver and the game hears none; Ctrl+Q and the
        // window's own closing are shortcuts and close events, which pass.
        if (ours && driver_ != nullptr &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            if (event->type() == QEvent::KeyPress && !running_handlers_ &&
                driver_->keyPressed(*static_cast<QKeyEvent*>(event), now_())) {
                // The driver may have handed the game over (playOn()).
                if (driver_ != nullptr) {
                    running_handlers_ = true;
                    showDriven();
                    running_handlers_ = false;
                }
                scheduleWakeUp();
            }
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (driver_ != nullptr && pointerToDriver(watched, event)) return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void GameWindow::catchUp(Time now) {
    // Focus changes made by a handler come back here while it runs; the ticks wait for it to end.
    if (running_handlers_) return;
    running_handlers_ = true;
    if (driver_ != nullptr) {
        driver_->advanceTo(now);
        showDriven();
    } else {
        if (listener_ != nullptr) {
            if (const auto put_off = clock_.stallIf(now))
                listener_->stalled(now - opened_, *put_off);
        }
        clock_.advanceTo(now, *this);
    }
    running_handlers_ = false;
}

void GameWindow::deliver(const Input& input) {
    // A driven window's game is the driver's.
    if (driver_ != nullptr) return;
    const auto run = [this, &input] {
        if (!reachesHandler(game_, input)) return;
        if (listener_ != nullptr) {
            Input at = input;
            at.at = gameTime();
            listener_->delivered(at);
        }
        deliverTo(game_, input);
    };
    if (running_handlers_) {
        // Raised by a focus change inside another handler's run (a key-up on focus loss): the
        // outer run brings the clock in line for both.
        handle(run);
        return;
    }
    // One time for the ticks before the input, the input and the cadences it starts.
    const Time now = now_();
    catchUp(now);
    running_handlers_ = true;
    handle(run);
    running_handlers_ = false;
    clock_.follow(now);
    scheduleWakeUp();
}

void GameWindow::runTicks(TimerId id, std::uint64_t count) {
    switch (id) {
    case TimerId::Tmr1:
        // The churn moves only the random stream; nothing on screen changes.
        handle([this, count] { game_.churn(count); }, false);
        break;
    case TimerId::Tmr2:
        handle([this] { game_.Tmr2_Timer(); });
        if (listener_ != nullptr) listener_->secondTick(gameTime(), game_);
        break;
    case TimerId::Tmr3:
        handle([this] { game_.Tmr3_Timer(); });
        break;
    }
}

void GameWindow::fireTimer(TimerId id) {
    running_handlers_ = true;
    runTicks(id, 1);
    running_handlers_ = false;
    clock_.follow(now_());
    scheduleWakeUp();
}

void GameWindow::followGame() {
    bringInLine(focusWidget());
    clock_.follow(now_());
    dirty_ = true;
    scheduleWakeUp();
}

void GameWindow::wakeUp() {
    const Time now = now_();
    ++wake_ups_;
    last_wake_up_ = now;
    next_wake_up_.reset();
    catchUp(now);
    // A wake-up that found nothing new to show (a key-down only sets the direction) leaves the
    // frame slot to the tick that moves something.
    if (onFrame()) last_frame_ = now;
    scheduleWakeUp();
}

void GameWindow::refreshOnScreen() {
    const QWindow* const window = windowHandle();
    // Not every platform reports a hidden or minimised window as unexposed.
    const bool seen = window != nullptr && window->isExposed() && isVisible() && !isMinimized() &&
                      !cover_watch_.covered();
    if (seen == on_screen_) return;
    on_screen_ = seen;
    if (seen) {
        // What is on screen now is the last frame painted: bring it up to the game as it is.
        const Time now = now_();
        catchUp(now);
        dirty_ = true;
        if (onFrame()) last_frame_ = now;
    }
    scheduleWakeUp();
}

void GameWindow::scheduleWakeUp() {
    const Time now = now_();
    auto tick =
        wake_ups::tickToShow(clock_.nextViewTick(), clock_.nextDue(TimerId::Tmr3), frame_interval_);
    // A driven window wakes when the driver has something new to show, on the window's time.
    if (driver_ != nullptr) tick = driver_->nextWakeUp(now);
    next_wake_up_ = wake_ups::next({.now = now,
                                    .frame_interval = frame_interval_,
                                    .last_frame = last_frame_,
                                    .last_wake_up = last_wake_up_,
                                    .on_screen = on_screen_,
                                    .dirty = dirty_},
                                   tick);
    if (!next_wake_up_) {
        wake_up_.stop();
        return;
    }
    wake_up_.start(*next_wake_up_ - now);
}

void GameWindow::handle(const std::function<void()>& handler, bool changesView) {
    QWidget* const focusedBefore = focusWidget();
    handler();
    if (after_each_handler_) after_each_handler_();
    bringInLine(focusedBefore);
    if (changesView) dirty_ = true;
}

void GameWindow::bringInLine(QWidget* focusedBefore) {
    // Most events are ticks that leave the controls as they were; then nothing more is to do.
    const bool controlsChanged = cmdstart_->isHidden() == game_.Cmdstart.visible ||
                                 cmdnew_->isHidden() == game_.Cmdnew.visible ||
                                 pic1_->isEnabled() != game_.Pic1.enabled;
    if (!controlsChanged) return;

    // Show and enable first, move the focus, and only then hide and disable: Qt moves the
    // focus on its own when the focused widget goes away, and could leave it on a hidden
    // button that Space still clicks.
    if (game_.Cmdstart.visible) cmdstart_->setVisible(true);
    if (game_.Cmdnew.visible) cmdnew_->setVisible(true);
    if (game_.Pic1.enabled) pic1_->setEnabled(true);

    QWidget* const target = focusTarget(focusedBefore);
    if (target != nullptr && focusWidget() != target) target->setFocus(Qt::OtherFocusReason);

    if (!game_.Cmdstart.visible) cmdstart_->setVisible(false);
    if (!game_.Cmdnew.visible) cmdnew_->setVisible(false);
    if (!game_.Pic1.enabled) pic1_->setEnabled(false);
}

QWidget* GameWindow::focusTarget(QWidget* focusedBefore) const {
    // The three controls that take the focus, in their cyclic tab order.
    const std::array<QWidget*, 3> order{cmdstart_, pic1_, cmdnew_};
    const std::array<bool, 3> canTake{game_.Cmdstart.visible, game_.Pic1.enabled,
                                      game_.Cmdnew.visible};
    std::size_t start = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k] != focusedBefore) continue;
        if (canTake[k]) return order[k];
        start = k + 1;
    }
    for (std::size_t step = 0; step < order.size(); ++step) {
        const std::size_t k = (start + step) % order.size();
        if (canTake[k]) return order[k];
    }
    return nullptr;
}

} // namespace skitter
