// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace skitter {

// Ends the event loop when another X client destroys the window (XDestroyWindow, as
// `xdotool windowclose` does): the window is gone for good, so the program ends as closing it
// ends it. Elsewhere than on X11 it does nothing.
void quitWhenDestroyed(QWidget* window);

} // namespace skitter
