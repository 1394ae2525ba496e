// SPDX-License-Identifier: MIT
#include "window/key_panel.h"

#include "game/frmskitter.h"
#include "window/keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include <cstddef>

namespace skitter {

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

} // namespace skitter
