#include "window/game_window.h"

#include "window/fonts.h"
#include "window/keys.h"
#include "window/pictures.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace skitter {

using namespace layout;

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
    emit keyDown(code, shiftState(event->modifiers()));
}

void KeyPanelWidget::keyReleaseEvent(QKeyEvent* event) {
    // X11 reports every repeat as a release and a press; only the real release is a key-up.
    const int16_t code = virtualKeyCode(event->key());
    if (event->isAutoRepeat() || code == 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    emit keyUp(code, shiftState(event->modifiers()));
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
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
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

int frameIntervalMs(const QScreen* screen) {
    // Never faster than the display: rounding up keeps the frame rate at or below its rate.
    const qreal hz = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return static_cast<int>(std::ceil(1000.0 / hz));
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

GameWindow::GameWindow(QWidget* parent)
    : QWidget(parent), tmr1_([this] { fireTimer(TimerId::Tmr1); }),
      tmr2_([this] { fireTimer(TimerId::Tmr2); }), tmr3_([this] { fireTimer(TimerId::Tmr3); }) {
    setWindowTitle(QStringLiteral("Skitterblaster"));
    setWindowIcon(pictures::windowIcon());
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

    connect(cmdstart_, &QPushButton::clicked, this,
            [this] { handle([this] { game_.Cmdstart_Click(); }); });
    connect(cmdnew_, &QPushButton::clicked, this,
            [this] { handle([this] { game_.Cmdnew_Click(); }); });
    connect(pic1_, &KeyPanelWidget::keyDown, this, [this](int16_t code, int16_t shift) {
        if (game_.Pic1.enabled) handle([&] { game_.Pic1_KeyDown(code, shift); });
    });
    connect(pic1_, &KeyPanelWidget::keyUp, this, [this](int16_t code, int16_t shift) {
        if (game_.Pic1.enabled) handle([&] { game_.Pic1_KeyUp(code, shift); });
    });

    // The opening state: the controls, timers and focus as the game holds them.
    bringInLine(cmdstart_);

    frame_timer_.setTimerType(Qt::PreciseTimer);
    frame_timer_.setInterval(frameIntervalMs(screen()));
    connect(&frame_timer_, &QTimer::timeout, this, &GameWindow::onFrame);
    frame_timer_.start();
}

void GameWindow::fireTimer(TimerId id) {
    switch (id) {
    case TimerId::Tmr1:
        handle([this] { game_.Tmr1_Timer(); }, false);
        break;
    case TimerId::Tmr2:
        handle([this] { game_.Tmr2_Timer(); });
        break;
    case TimerId::Tmr3:
        handle([this] { game_.Tmr3_Timer(); });
        break;
    }
}

const TickSource& GameWindow::timerSource(TimerId id) const {
    switch (id) {
    case TimerId::Tmr1:
        return tmr1_;
    case TimerId::Tmr2:
        return tmr2_;
    case TimerId::Tmr3:
        break;
    }
    return tmr3_;
}

void GameWindow::handle(const std::function<void()>& handler, bool changesView) {
    QWidget* const focusedBefore = focusWidget();
    handler();
    bringInLine(focusedBefore);
    // The churn tick moves only the random stream; nothing on screen changes.
    if (changesView) dirty_ = true;
}

void GameWindow::bringInLine(QWidget* focusedBefore) {
    // Timers first, so that one the handler stopped is stopped before anything else runs.
    tmr1_.apply(game_.Tmr1.enabled, game_.Tmr1.interval_ms);
    tmr2_.apply(game_.Tmr2.enabled, game_.Tmr2.interval_ms);
    tmr3_.apply(game_.Tmr3.enabled, game_.Tmr3.interval_ms);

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
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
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
