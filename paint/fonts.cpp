// SPDX-License-Identifier: MIT
#include "paint/fonts.h"

#include <QFontInfo>

namespace skitter::fonts {

namespace {
const char* const family = "Lato";
}

QFont heavy(int pixelSize, bool italic) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Black);
    font.setItalic(italic);
    // Hinting would snap glyphs to the pixel grid and shift caption widths from one scale to
    // another.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont plain() {
    QFont font(family);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

QFont forFace(layout::Face face) {
    // 12 pt and 14.25 pt at 15 twips a pixel.
    switch (face) {
    // 12 pt is 240 twips, so 240 / 15 = 16 pixels; 14.25 pt is 285, so 19.
    case layout::Face::heavy12pt:
        return heavy(16);
    case layout::Face::heavy14pt:
        return heavy(19);
    case layout::Face::heavy14ptItalic:
        return heavy(19, true);
    case layout::Face::plain:
        break;
    }
    return plain();
}

bool isBlackFace(const QFont& font) {
    // QFontInfo describes the matched font, while QFont would only repeat the weight requested;
    // "Black Italic" passes too.
    return QFontInfo(font).styleName().contains(QLatin1String("Black"));
}

} // namespace skitter::fonts
