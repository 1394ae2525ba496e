#pragma once

#include "game/frmskitter.h"
#include "window/layout.h"
#include "window/tick_source.h"

#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>

namespace skitter {

// The key panel: a small black square that takes the focus and hands key events on.
class KeyPanelWidget : public QWidget {
    Q_OBJECT
  public:
    explicit KeyPanelWidget(QWidget* parent);

  signals:
    void keyDown(int16_t keyCode, int16_t shift);
    void keyUp(int16_t keyCode, int16_t shift);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The arrows pressed here and not yet released, by virtual-key code 37 to 40.
    std::array<bool, 4> arrow_held_{};
};

// The one window of the game. Every Qt event takes the same path: it calls one handler of
// the game, then the window brings its widgets, timers and focus in line with what the
// handler left, and marks the view for the next frame.
class GameWindow : public QWidget {
    Q_OBJECT
  public:
    enum class TimerId { Tmr1, Tmr2, Tmr3 };

    explicit GameWindow(QWidget* parent = nullptr);
    ~GameWindow() override;

    [[nodiscard]] const Frmskitter& game() const { return game_; }

    // The same binding the timer sources use, for tests that cannot wait for real time.
    void fireTimer(TimerId id);
    [[nodiscard]] const TickSource& timerSource(TimerId id) const;

    [[nodiscard]] QPushButton* startButton() const { return cmdstart_; }
    [[nodiscard]] QPushButton* newGameButton() const { return cmdnew_; }
    [[nodiscard]] KeyPanelWidget* keyPanel() const { return pic1_; }

    // Frames painted so far; a frame is painted only when something changed.
    [[nodiscard]] int framesPainted() const { return frames_painted_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Controls; // the three focusable controls in their cyclic order

    // Runs one handler of the game and brings the window in line with the result.
    void handle(const std::function<void()>& handler, bool changesView = true);
    void bringInLine(QWidget* focusedBefore);
    QWidget* focusTarget(QWidget* focusedBefore) const;
    void onFrame();

    void paintLabel(QPainter& painter, const layout::LabelLook& look, const std::string& caption);

    Frmskitter game_;
    QPushButton* cmdstart_ = nullptr;
    QPushButton* cmdnew_ = nullptr;
    KeyPanelWidget* pic1_ = nullptr;
    TickSource tmr1_;
    TickSource tmr2_;
    TickSource tmr3_;
    QTimer frame_timer_;
    bool dirty_ = false; // the first frame comes with the window's first expose
    int frames_painted_ = 0;

    // Rendered captions, kept until the caption or the screen scale changes: drawing text is
    // the dearest part of a frame.
    struct CachedCaption {
        std::string caption;
        qreal dpr = 0;
        QImage image;
    };
    std::map<const layout::LabelLook*, CachedCaption> caption_cache_;

    std::array<QImage, 8> balls_;
    std::array<QImage, 8> markers_;
    QImage player_;
    QImage wreck_;
    QImage banner_;
};

} // namespace skitter
