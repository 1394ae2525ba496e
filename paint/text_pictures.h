// SPDX-License-Identifier: MIT
#pragma once

#include "paint/layout.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The opening screen's fixed texts, and the status row as the first game starts, as pictures
// drawn ahead from the fonts (assets/text/), so that the first frame loads neither fontconfig nor
// FreeType nor HarfBuzz: they were a quarter of the time to the first frame and 4 MB of memory
// (measured). The fonts stay the truth: a picture stands in only where it was drawn from the very
// font files installed here, with the rendering settings it was drawn with, at a scale it was drawn
// at; anything else is drawn with the fonts.
namespace skitter::text_pictures {

// The scales the pictures are drawn at.
inline constexpr std::array<qreal, 3> scales{1, 1.5, 2};

// The captions drawn ahead, by name: the file is ":/assets/text/<name>@<scale>.png". The
// opening screen's, and the status row's as the first game starts (`playing`): the fonts are
// then loaded on a thread of their own before the first counter changes.
struct Caption {
    const char* name;
    const layout::LabelLook* look;
    std::string text;
    bool playing;
};
const std::vector<Caption>& captions();

// The entry of captions() for `text` in `look`; null when there is none.
const Caption* caption(const layout::LabelLook& look, const std::string& text);

// The Start button's caption at rest and pressed, in the button's face colour: only the box
// its letters touch, at a place in the button in device pixels.
struct ButtonCaption {
    const char* name;
    const char* text;
    bool sunken;
};
const std::array<ButtonCaption, 2>& buttonCaptions();

// "1", "1.5", "2".
QString scaleName(qreal scale);

// The caption drawn with its face, as a label shows it: the label's box in black, the text in
// its colour, at `dpr`.
QImage drawCaption(const layout::LabelLook& look, const std::string& text, qreal dpr);

// A hash of a file's bytes, and its size (-1 when it cannot be read).
std::uint64_t hashOfFile(const std::string& path, std::int64_t& size);

// Reads the pictures' own list (a Qt resource, with the fonts they were drawn from) once. Qt
// takes the first thread that makes an object of its own for the program's main thread, so the
// start calls this before fontsAsDrawn() goes to a thread of its own.
void readList();

// Whether the font files the pictures were drawn from are the ones installed, byte for byte,
// and nothing the user set up may make fontconfig choose or render others (no user
// configuration of fontconfig, no other Lato in the user's fonts). Reads files only, never
// fontconfig, and nothing of Qt's once readList() has run: the start asks it on a thread of its
// own.
bool fontsAsDrawn();

// Whether X resources (the root window's RESOURCE_MANAGER), through which a desktop sets Qt's
// text rendering, leave it as the pictures were drawn: grey smoothing, slight hinting, no
// subpixel order.
bool resourcesAsDrawn(std::string_view resources);

// Whether the pictures stand in for the fonts: off until the start has checked.
void setAllowed(bool allowed);
bool allowed();

// The picture of `text` in `look` at `dpr`, as drawCaption() would draw it; a null image when
// there is none or pictures are not allowed.
QImage caption(const layout::LabelLook& look, const std::string& text, qreal dpr);

// The picture of a button's caption and its place in the button, in device pixels.
struct Placed {
    QImage image;
    QPoint at;
};
std::optional<Placed> buttonCaption(const QString& text, bool sunken, qreal dpr);

} // namespace skitter::text_pictures
