// SPDX-License-Identifier: MIT
#pragma once

namespace skitter {

// What the program sets up before its QApplication exists: the environment Qt's platform
// reads (no session bus launched, no hardware buffer integration on Wayland) and the loading
// of the font configuration, which runs on a thread of its own while Qt connects to the
// display. The probes and benchmarks call it too, so that they measure the game as it runs.
void setUpPlatform();

// Once the QApplication exists and before the first font is used: waits for the font
// configuration, and lets the opening texts drawn ahead stand in for the fonts where they are
// what the fonts would draw here (paint/text_pictures.h). Without setUpPlatform() it returns at
// once, and every text is drawn with the fonts.
void awaitFonts();

} // namespace skitter
