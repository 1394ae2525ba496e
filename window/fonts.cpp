/*
 * Builds Lato fonts sized in pixels, so screen DPI does not change them, and checks which face a
 * request resolved to.
 */
#include "window/fonts.h"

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
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont plain() {
    QFont font(family);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

bool isBlackFace(const QFont& font) {
    // QFontInfo describes the font Qt matched, not the one requested: a substitute with no Black
    // style gives false.
    return QFontInfo(font).styleName().contains(QLatin1String("Black"));
}

} // namespace skitter::fonts
