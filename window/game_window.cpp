// SPDX-License-Identifier: MIT
#include "window/game_window.h"

#include "window/flat_face_button.h"
#include "window/fonts.h"
#include "window/keys.h"
#include "window/pictures.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <utility>

namespace skitter {

using namespace layout;

namespace {

static_assert(vk_up == vk_left + 1 && vk_right == vk_left + 2 && vk_down == vk_left + 3);

bool* heldSlot(std::array<bool, 4>& held, int16_t code) {
    const int k = code - vk_left;
    return k >= 0 && k < static_cast<int>(held.size()) ? &held[static_cast<std::size_t>(k)]
                                                       : nullptr;
}

} // namespace

KeyPanelWidget::KeyPanelWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void KeyPanelWidget::keyPressEvent(QKeyEvent* event) {
    // Held keys repeat their key-down, as the game expects.
    const int16_t code = virtualKeyCode(event->key());
    if (code == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (bool* held = heldSlot(arrow_held_, code)) *held = true;
    emit keyDown(code, shiftState(event->modifiers()));
}

void KeyPanelWidget::keyReleaseEvent(QKeyEvent* event) {
    // X11 reports every repeat as a release and a press; only the real release is a key-up.
    const int16_t code = virtualKeyCode(event->key());
    if (event->isAutoRepeat() || code == 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (bool* held = heldSlot(arrow_held_, code)) *held = false;
    emit keyUp(code, shiftState(event->modifiers()));
}

void KeyPanelWidget::focusOutEvent(QFocusEvent* event) {
    // The key-up of a key released after the focus went goes elsewhere and never comes here;
    // to the game the key was released when the focus went.
    for (std::size_t k = 0; k < arrow_held_.size(); ++k) {
        if (!arrow_held_[k]) continue;
        arrow_held_[k] = false;
        emit keyUp(static_cast<int16_t>(vk_left + static_cast<int>(k)),
                   shiftState(QGuiApplication::keyboardModifiers()));
    }
    QWidget::focusOutEvent(event);
}

void KeyPanelWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (hasFocus()) {
        // A faint frame, so that a player can see where the keys go.
        painter.setPen(QColor(64, 64, 64));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

namespace {

QPushButton* makeButton(const char* caption, const QColor& face, const QRect& rect,
                        QWidget* parent) {
    // One style for both, so the face colour shows the same on every desktop.
    static QStyle* const style = QStyleFactory::create(QStringLiteral("Fusion"));
    auto* button = new FlatFaceButton(QString::fromLatin1(caption), parent);
    button->setStyle(style);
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

Qt::Alignment alignmentOf(Align align) {
    switch (align) {
    case Align::left:
        return Qt::AlignLeft | Qt::AlignTop;
    case Align::right:
        return Qt::AlignRight | Qt::AlignTop;
    case Align::centre:
        return Qt::AlignHCenter | Qt::AlignTop;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

GameClock::Time frameInterval(const QScreen* screen) {
    // Never faster than the display; a screen that reports no rate is taken as 60 Hz.
    const qreal hz = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return GameClock::Time(static_cast<std::int64_t>(std::ceil(1e9 / hz)));
}

GameWindow::TimeSource orSteadyClock(GameWindow::TimeSource source) {
    if (source) return source;
    return [] {
        return std::chrono::duration_cast<GameClock::Time>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

// The part of the window a paint event repaints, for a quick test of whether a thing
// needs drawing at all. A region of many pieces is taken as its bounding rectangle.
class Damage {
  public:
    explicit Damage(const QRegion& region) {
        if (region.rectCount() > static_cast<int>(rects_.size())) {
            rects_[0] = region.boundingRect();
            count_ = 1;
            return;
        }
        for (const QRect& r : region)
            rects_[count_++] = r;
    }
    [[nodiscard]] bool touches(const QRect& r) const {
        return std::any_of(rects_.begin(), rects_.begin() + static_cast<std::ptrdiff_t>(count_),
                           [&r](const QRect& d) { return d.intersects(r); });
    }

  private:
    std::array<QRect, 8> rects_{};
    std::size_t count_ = 0;
};

void paintSprite(QPainter& painter, const Damage& damage, const Sprite& sprite,
                 const QImage& picture) {
    if (!sprite.visible) return;
    const QRect place = view::spriteRect(sprite, picture.width());
    if (damage.touches(place)) painter.drawImage(place.topLeft(), picture);
}

void paintLine(QPainter& painter, const Damage& damage, const LineSegment& line,
               const QColor& colour) {
    if (!line.visible || !damage.touches(view::lineRect(line))) return;
    // One pixel wide, both end points included, so the corners of a frame close.
    const QPoint a(px(line.x1), px(line.y1));
    const QPoint b(px(line.x2), px(line.y2));
    if (a.x() == b.x() || a.y() == b.y()) {
        painter.fillRect(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))),
                         colour);
        return;
    }
    painter.setPen(QPen(colour, 1));
    painter.drawLine(a, b);
}

} // namespace

GameWindow::GameWindow(QWidget* parent, TimeSource timeSource)
    : QWidget(parent), now_(orSteadyClock(std::move(timeSource))), clock_(game_, now_()) {
    opened_ = clock_.gameTime();
    setWindowTitle(QStringLiteral("Skitterblaster"));
    setWindowIcon(pictures::windowIcon());
    // Ctrl+Q closes the window as in other Qt applications; the game has no use for the key.
    // Spelt out: QKeySequence::Quit is empty where the platform theme knows no quit key.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            &QWidget::close);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(192, 192, 192));
    setPalette(palette);
    resize(client_width_px, client_height_px);

    for (std::size_t block = 0; block < balls_.size(); ++block) {
        balls_[block] = pictures::ball(static_cast<int>(block));
        markers_[block] = pictures::marker(static_cast<int>(block));
    }
    player_ = pictures::player();
    wreck_ = pictures::wreck();
    banner_ = pictures::banner();

    cmdstart_ = makeButton("&Start", yellow, cmdstart_rect, this);
    pic1_ = new KeyPanelWidget(this);
    pic1_->setGeometry(pic1_rect);
    cmdnew_ = makeButton("&New game", green, cmdnew_rect, this);
    setTabOrder(cmdstart_, pic1_);
    setTabOrder(pic1_, cmdnew_);

    // A button clicks only while the game shows it (reachesHandler): the click of a mnemonic
    // comes after a short press animation, by when another click may have started the game and
    // hidden the button.
    using replay::Kind;
    connect(cmdstart_, &QPushButton::clicked, this, [this] { deliver({.kind = Kind::start}); });
    connect(cmdnew_, &QPushButton::clicked, this, [this] { deliver({.kind = Kind::new_game}); });
    connect(pic1_, &KeyPanelWidget::keyDown, this, [this](int16_t code, int16_t shift) {
        deliver({.kind = Kind::key_down, .code = code, .shift = shift});
    });
    connect(pic1_, &KeyPanelWidget::keyUp, this, [this](int16_t code, int16_t shift) {
        deliver({.kind = Kind::key_up, .code = code, .shift = shift});
    });

    // The opening state: the controls and focus as the game holds them.
    bringInLine(cmdstart_);

    frame_interval_ = frameInterval(screen());
    last_wake_up_ = now_() - frame_interval_;
    connect(&wake_up_, &WakeUpTimer::timeout, this, &GameWindow::wakeUp);
    // Every input event reaches the game only after the ticks that fell due before it.
    QCoreApplication::instance()->installEventFilter(this);
    scheduleWakeUp();
}

GameWindow::~GameWindow() {
    // The key panel loses the focus as the window goes; the key-ups of arrows still held must
    // not reach a game that is being taken apart, nor may the input that comes meanwhile.
    QCoreApplication::instance()->removeEventFilter(this);
    disconnect(pic1_, nullptr, this, nullptr);
}

bool GameWindow::eventFilter(QObject* watched, QEvent* event) {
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
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void GameWindow::catchUp(Time now) {
    // Focus changes made by a handler come back here while it runs; the ticks wait for it to end.
    if (running_handlers_) return;
    running_handlers_ = true;
    if (replay_ != nullptr) {
        replay_->advanceTo(now, *this);
    } else {
        if (recorder_ != nullptr) recorder_->noteStall(clock_, opened_, now);
        clock_.advanceTo(now, *this);
    }
    running_handlers_ = false;
}

void GameWindow::deliver(const replay::Event& input) {
    // In a replay the game hears the recording only.
    if (replay_ != nullptr) return;
    const auto run = [this, &input] {
        if (!replay::reachesHandler(game_, input)) return;
        if (recorder_ != nullptr) {
            replay::Event at = input;
            at.at = clock_.gameTime() - opened_;
            recorder_->input(at);
        }
        replay::deliverTo(game_, input);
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

void GameWindow::deliverRecorded(const replay::Event& input, Time now) {
    // Called while the replay catches the clock up, inside catchUp().
    handle([this, &input] {
        if (replay::reachesHandler(game_, input)) replay::deliverTo(game_, input);
    });
    clock_.follow(now);
}

void GameWindow::replayFrom(replay::Player* player) {
    replay_ = player;
    setWindowTitle(QStringLiteral("Skitterblaster \u2013 Replay"));
    scheduleWakeUp();
}

void GameWindow::endRecording() {
    if (recorder_ == nullptr) return;
    const Time now = now_();
    catchUp(now);
    recorder_->end(now - opened_, replay::summarize(game_));
}

void GameWindow::runTicks(TimerId id, std::uint64_t count) {
    switch (id) {
    case TimerId::Tmr1:
        // The churn moves only the random stream; nothing on screen changes.
        handle([this, count] { game_.churn(count); }, false);
        break;
    case TimerId::Tmr2:
        handle([this] { game_.Tmr2_Timer(); });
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
    onFrame();
    scheduleWakeUp();
}

std::optional<GameWindow::Time> GameWindow::nextWakeUp() const {
    return next_wake_up_;
}

void GameWindow::scheduleWakeUp() {
    const Time now = now_();
    const Time frameSlot = std::max(now, last_wake_up_ + frame_interval_);
    std::optional<Time> at;
    // A change that an event made is painted in the next frame slot; a tick that can change the
    // view wakes us at its due time, but never twice within one frame.
    if (dirty_) at = frameSlot;
    std::optional<Time> next = clock_.nextViewTick();
    if (replay_ != nullptr) next = replay_->nextWakeUp(next);
    if (const auto tick = next) {
        const Time tickSlot = std::max(*tick, frameSlot);
        at = at ? std::min(*at, tickSlot) : tickSlot;
    }
    next_wake_up_ = at;
    if (!at) {
        wake_up_.stop();
        return;
    }
    wake_up_.start(*at - now);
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

void GameWindow::onFrame() {
    if (!dirty_ && unpainted_.none()) return;
    dirty_ = false;
    // Only the areas whose look changed since the last paint; none when nothing did.
    const view::Areas changed = view::changedAreas(shown_, view::snapshotOf(game_)) | unpainted_;
    if (changed.any()) update(view::regionOf(changed));
}

void GameWindow::paintEvent(QPaintEvent* event) {
    const auto started = std::chrono::steady_clock::now();
    struct Timed {
        std::chrono::steady_clock::time_point started;
        std::chrono::nanoseconds& total;
        ~Timed() { total += std::chrono::steady_clock::now() - started; }
    } timed{started, paint_time_};
    ++frames_painted_;
    const Damage damage(event->region());
    QPainter painter(this);
    // The painter is clipped to the event's region, in device pixels: filling the whole window
    // blackens every pixel of it at any scale, and only what touches it is drawn at all.
    painter.fillRect(rect(), Qt::black);
    const auto label = [&](const GameLabel& l) {
        const Label& model = game_.*(l.label);
        if (model.visible && damage.touches(l.look.rect))
            paintLabel(painter, l.look, model.caption);
    };

    // Back to front; a higher ball index covers a lower one.
    for (std::size_t b = 0; b < game_.Imgpallo.size(); ++b) {
        paintSprite(painter, damage, game_.Imgpallo[b], balls_[b / balls_per_colour]);
    }
    paintSprite(painter, damage, game_.Imgpelaaja, player_);
    // By address: the caption cache knows a label by its look's address.
    for (const CreditLabel* credit : {&credit_left, &credit_right}) {
        if (damage.touches(credit->look.rect)) paintLabel(painter, credit->look, credit->text);
    }
    for (const LineSegment& wall : game_.Line1)
        paintLine(painter, damage, wall, yellow);
    for (const GameLabel& l : status_labels_back)
        label(l);
    for (std::size_t k = 0; k < game_.Imgnuoli.size(); ++k)
        paintSprite(painter, damage, game_.Imgnuoli[k], markers_[k]);
    label(teksti);
    for (const LineSegment& side : game_.Line2)
        paintLine(painter, damage, side, red);
    label(vatxt);
    paintSprite(painter, damage, game_.Imgkuollut, wreck_);
    label(vatxt2);
    label(pause);
    for (const GameLabel& l : balls_labels)
        label(l);
    if (game_.Imgotsikko.visible && damage.touches(banner_rect)) {
        painter.drawImage(banner_rect.topLeft(), banner_);
    }

    // The areas this paint covered now show the game as it is. A change in an area it left
    // out (one that came after the frame asked for its areas) is painted next. Qt leaves out
    // what an opaque child covers, and there is nothing to paint where a window made smaller
    // does not reach: both count as covered.
    QRegion covered = event->region() + QRegion(view::rectOf(view::Area::whole)).subtracted(rect());
    for (const QWidget* child : {static_cast<QWidget*>(cmdstart_), static_cast<QWidget*>(cmdnew_),
                                 static_cast<QWidget*>(pic1_)}) {
        if (child->isVisible()) covered += child->geometry();
    }
    const view::Snapshot now = view::snapshotOf(game_);
    const view::Areas pending = view::changedAreas(shown_, now) | unpainted_;
    unpainted_ = pending.without(view::coveredBy(covered));
    shown_ = now;
    if (unpainted_.any()) update(view::regionOf(unpainted_));
}

void GameWindow::paintLabel(QPainter& painter, const LabelLook& look, const std::string& caption) {
    const qreal dpr = devicePixelRatioF();
    CachedCaption& cached = caption_cache_[&look];
    if (cached.image.isNull() || cached.caption != caption || cached.dpr != dpr) {
        // Opaque: the label's box is filled black, its caption drawn at the screen's own scale.
        cached.caption = caption;
        cached.dpr = dpr;
        cached.image = QImage(look.rect.size() * dpr, QImage::Format_RGB32);
        cached.image.setDevicePixelRatio(dpr);
        cached.image.fill(Qt::black);
        QPainter text(&cached.image);
        text.setFont(fonts::forFace(look.face));
        text.setPen(look.colour);
        text.drawText(QRect(QPoint(0, 0), look.rect.size()),
                      static_cast<int>(alignmentOf(look.align)), QString::fromStdString(caption));
    }
    painter.drawImage(look.rect.topLeft(), cached.image);
}

} // namespace skitter
