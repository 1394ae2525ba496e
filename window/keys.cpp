// SPDX-License-Identifier: MIT
#include "window/keys.h"

#include "game/frmskitter.h"

namespace skitter {

// Turns Qt key numbers and modifier flags into small integers without keeping any state:
// contiguous key ranges go by offset arithmetic, single keys through a switch, and modifiers into
// a bit mask.
int16_t virtualKeyCode(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<int16_t>('A' + (qtKey - Qt::Key_A));
    // Where the layout makes Shift+1 arrive as Qt::Key_Exclam, it misses this range and ends as 0.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<int16_t>('0' + (qtKey - Qt::Key_0));
    // F12 is 11 past F1, so it gives 112 + 11 = 123.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<int16_t>(112 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Left:
        return vk_left;
    case Qt::Key_Up:
        return vk_up;
    case Qt::Key_Right:
        return vk_right;
    case Qt::Key_Down:
        return vk_down;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    // Main and keypad Enter become indistinguishable from here on.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    // Punctuation ends here too.
    default:
        return 0;
    }
}

int16_t shiftState(Qt::KeyboardModifiers modifiers) {
    int state = 0;
    // The bits combine, so Shift with Alt gives 1 | 4 = 5; other modifiers, such as Meta, leave no
    // trace.
    if (modifiers & Qt::ShiftModifier) state |= 1;
    if (modifiers & Qt::ControlModifier) state |= 2;
    if (modifiers & Qt::AltModifier) state |= 4;
    return static_cast<int16_t>(state);
}

} // namespace skitter
