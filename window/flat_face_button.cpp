// SPDX-License-Identifier: MIT
#include "window/flat_face_button.h"

#include "paint/fonts.h"
#include "paint/layout.h"
#include "paint/text_pictures.h"

#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace skitter {

namespace {

// Two-pixel bevel: the outer ring light on the top and left and black on the bottom and right,
// the inner ring a darker face on the bottom and right; reversed, it reads as pushed in.
void drawBevel(QPainter& painter, const QRect& r, const QColor& face, bool sunken) {
    const QColor light(255, 255, 255);
    const QColor dark = face.darker(200);
    const QColor black(0, 0, 0);
    const QColor& topLeftOuter = sunken ? black : light;
    const QColor& bottomRightOuter = sunken ? light : black;
    const QColor& topLeftInner = sunken ? dark : face;
    const QColor& bottomRightInner = sunken ? face : dark;
    const auto ring = [&](const QRect& box, const QColor& topLeft, const QColor& bottomRight) {
        painter.fillRect(QRect(box.left(), box.top(), box.width(), 1), topLeft);
        painter.fillRect(QRect(box.left(), box.top(), 1, box.height()), topLeft);
        painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), bottomRight);
        painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), bottomRight);
    };
    ring(r, topLeftOuter, bottomRightOuter);
    ring(r.adjusted(1, 1, -1, -1), topLeftInner, bottomRightInner);
}

} // namespace

bool FlatFaceButton::drawnAhead() const {
    // What the pictures were drawn with: the plain face, black letters on the button's face,
    // the mnemonic underlined, by the style the window gives its buttons; and the size.
    return text_pictures::allowed() && font() == fonts::plain() &&
           palette().color(QPalette::ButtonText) == QColor(Qt::black) &&
           palette().color(QPalette::Button) == QColor(palette::yellow) &&
           size() == layout::cmdstart_rect.size() &&
           style()->objectName().compare(QLatin1StringView("fusion"), Qt::CaseInsensitive) == 0 &&
           style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) != 0;
}

FlatFaceButton::FlatFaceButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FlatFaceButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QColor face = palette().color(QPalette::Button);
    const bool sunken = isDown();

    painter.fillRect(rect(), face);
    drawBevel(painter, rect(), face, sunken);

    if (hasFocus()) {
        QPen dots(palette().color(QPalette::ButtonText), 1, Qt::DotLine);
        painter.setPen(dots);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }

    // The Start button's caption drawn ahead, as the style would draw it with its font, at the
    // scale of what is painted into (the window's store, or an image that a picture of the
    // window is rendered into at a scale of its own): the opening screen loads no font at all.
    const qreal dpr = painter.paintEngine()->paintDevice()->devicePixelRatio();
    if (drawnAhead()) {
        if (const auto drawn = text_pictures::buttonCaption(text(), sunken, dpr)) {
            painter.drawImage(QPointF(drawn->at) / dpr, drawn->image);
            return;
        }
    }
    // The style draws the caption with its font, colour and underlined mnemonic; the shift is
    // ours, so that it moves by one pixel in every style.
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
    if (sunken) option.rect.translate(1, 1);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

} // namespace skitter
