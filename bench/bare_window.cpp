// SPDX-License-Identifier: MIT
// The yardstick of the start probe: a bare Qt Widgets window of the game's size, painted black,
// with nothing of the game in it. What the game does at start beyond this is its own cost.
//
//   bare_window

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Bare : public QWidget {
  protected:
    void paintEvent(QPaintEvent* /*event*/) override { QPainter(this).fillRect(rect(), Qt::black); }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bare window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(969, 609); // the game's window, layout::client_width_px by client_height_px
    window.show();
    return QApplication::exec();
}
