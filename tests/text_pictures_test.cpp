// SPDX-License-Identifier: MIT
// The opening texts drawn ahead (assets/text/) against what the fonts draw here, and when the
// pictures may stand in for the fonts.
#include "paint/frame_painter.h"
#include "paint/text_pictures.h"
#include "paint/view_areas.h"
#include "window/game_window.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace text_pictures = skitter::text_pictures;

// Pictures allowed for the life of the object; the fonts again after it.
struct Allowed {
    // The switch is one setting for the whole program, and both ends write a fixed value, not the
    // one found before. Two of these must therefore not overlap: the first to go would turn the
    // pictures off for the other.
    explicit Allowed(bool allowed) { text_pictures::setAllowed(allowed); }
    // A copy would switch the pictures off when it went, while the first object still counted on
    // them.
    Allowed(const Allowed&) = delete;
    Allowed& operator=(const Allowed&) = delete;
    ~Allowed() { text_pictures::setAllowed(false); }
};

// The pictures are the fonts' drawing only where the fonts are the ones they were drawn from.
void skipUnlessFontsAsDrawn() {
    if (!text_pictures::fontsAsDrawn()) GTEST_SKIP() << "the fonts here are not those drawn from";
}

// Draws the window into an image at a scale of the test's choosing, so several scales can be
// checked on one screen. DrawChildren leaves out the window's own background, which is why the
// image is filled with black first.
QImage windowAt(skitter::GameWindow& window, qreal dpr) {
    QImage image(window.size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    window.render(&image, QPoint(), QRegion(window.rect()), QWidget::DrawChildren);
    return image;
}

// Where two images differ, in device pixels, for the failure's message.
std::string differing(const QImage& a, const QImage& b) {
    // Images of different sizes share no common grid of pixels to walk, so the size itself is the
    // answer.
    if (a.size() != b.size()) return "the size";
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The box grows to hold each differing pixel: if (3,5) and (7,6) differ, the result is
            // "5x2 at 3,5". Pixels inside it may well be equal. Images that are equal leave it
            // empty, which reads "0x0 at 0,0".
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
        }
    }
    return QStringLiteral("%1x%2 at %3,%4")
        .arg(box.width())
        .arg(box.height())
        .arg(box.x())
        .arg(box.y())
        .toStdString();
}

TEST(TextPictures, EachCaptionIsWhatTheFontsDrawAtEachScale) {
    skipUnlessFontsAsDrawn();
    for (const qreal dpr : text_pictures::scales) {
        for (const auto& caption : text_pictures::captions()) {
            SCOPED_TRACE(std::string(caption.name) + " at " +
                         text_pictures::scaleName(dpr).toStdString());
            // The fonts' drawing is made before Allowed exists. Allowed ends with the loop's body,
            // so the next caption begins with the pictures off again.
            const QImage fonts = text_pictures::drawCaption(*caption.look, caption.text, dpr);
            const Allowed allowed(true);
            const QImage picture = text_pictures::caption(*caption.look, caption.text, dpr);
            ASSERT_FALSE(picture.isNull());
            // Comparing two QImages looks at size, format and pixels but not at this ratio, so it
            // needs a check of its own.
            EXPECT_EQ(picture.devicePixelRatio(), dpr);
            EXPECT_EQ(picture, fonts);
        }
    }
}

// Starts from a lookup that succeeds and changes one thing at a time, so that each refusal has a
// single cause.
TEST(TextPictures, NoneForOtherTextsScalesOrWhenNotAllowed) {
    const auto& tagline = text_pictures::captions().front();
    // The same text, look and scale succeed two lines further on; here only the permission is
    // lacking.
    EXPECT_TRUE(text_pictures::caption(*tagline.look, tagline.text, 1).isNull());
    const Allowed allowed(true);
    EXPECT_FALSE(text_pictures::caption(*tagline.look, tagline.text, 1).isNull());
    EXPECT_TRUE(text_pictures::caption(*tagline.look, tagline.text, 1.25).isNull());
    // One space more is another text: the match must be exact.
    EXPECT_TRUE(text_pictures::caption(*tagline.look, tagline.text + " ", 1).isNull());
    skitter::layout::LabelLook recoloured = *tagline.look;
    recoloured.colour = Qt::red;
    EXPECT_TRUE(text_pictures::caption(recoloured, tagline.text, 1).isNull());
    // Pictures are still allowed here, so the scale refuses the first and the text the second. A
    // missing button picture is an empty optional, where a missing caption is a null image.
    EXPECT_FALSE(text_pictures::buttonCaption(QStringLiteral("&Start"), false, 1.25).has_value());
    EXPECT_FALSE(text_pictures::buttonCaption(QStringLiteral("&New game"), false, 1).has_value());
}

// Every text of the opening screen and of the first game's status row has its picture: the
// first frame needs no font, nor the first frame of play.
TEST(TextPictures, TheOpeningAndTheFirstPlayScreenHaveAPictureForEachText) {
    // There is no skip for other fonts here, since the test asks only whether a picture exists and
    // compares no pixels.
    const Allowed allowed(true);
    skitter::Frmskitter game;
    const skitter::view::Snapshot opening = skitter::view::snapshotOf(game);
    game.Cmdstart_Click();
    const skitter::view::Snapshot playing = skitter::view::snapshotOf(game);
    const auto& labels = skitter::view::shownLabels();
    for (const auto* screen : {&opening, &playing}) {
        // The two lists run in step: entry k of shownLabels() gives the look, entry k of the
        // snapshot the text and whether it is shown. The caption a game puts into a label is thus
        // looked up with that label's own look.
        for (std::size_t k = 0; k < labels.size(); ++k) {
            if (!screen->labels[k].visible) continue;
            SCOPED_TRACE(screen->labels[k].caption);
            for (const qreal dpr : text_pictures::scales) {
                EXPECT_FALSE(text_pictures::caption(labels[k]->look, screen->labels[k].caption, dpr)
                                 .isNull());
            }
        }
    }
    for (const qreal dpr : text_pictures::scales) {
        EXPECT_TRUE(text_pictures::buttonCaption(QStringLiteral("&Start"), false, dpr));
        EXPECT_TRUE(text_pictures::buttonCaption(QStringLiteral("&Start"), true, dpr));
    }
}

// The whole window, the button at rest and pressed, with the focus: the pictures where they
// stand against the fonts' own drawing.
TEST(TextPictures, TheOpeningWindowIsPixelEqualWithThePictures) {
    // The first window stays for the whole test and is drawn with the fonts; each pass makes a
    // second one to draw with the pictures.
    skipUnlessFontsAsDrawn();
    skitter::GameWindow window;
    window.show();
    window.activateWindow();
    QPushButton* start = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        // text() keeps the ampersand that marks the mnemonic, so the search must spell it too.
        if (button->text() == QStringLiteral("&Start")) start = button;
    }
    // Must be an ASSERT, which leaves the test: the pointer is used from the next line on.
    ASSERT_NE(start, nullptr);
    start->setFocus();
    for (const bool pressed : {false, true}) {
        // setDown changes only how the button looks. It emits no click, so the game does not start
        // and both windows keep showing the opening.
        start->setDown(pressed);
        for (const qreal dpr : text_pictures::scales) {
            SCOPED_TRACE((pressed ? "pressed at " : "at ") +
                         text_pictures::scaleName(dpr).toStdString());
            // Taken before Allowed begins; one line later this window would be free to use the
            // pictures as well.
            const QImage fonts = windowAt(window, dpr);
            const Allowed allowed(true);
            // A painter of its own: the window's captions are kept once drawn.
            skitter::GameWindow drawn_ahead;
            drawn_ahead.show();
            drawn_ahead.activateWindow();
            for (QPushButton* button : drawn_ahead.findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("&Start")) {
                    button->setFocus();
                    button->setDown(pressed);
                    // The focus can show in a button's drawing, so the two must agree on it, or
                    // the images could differ for a reason that has nothing to do with the
                    // pictures.
                    EXPECT_EQ(button->hasFocus(), start->hasFocus());
                }
            }
            const QImage drawn = windowAt(drawn_ahead, dpr);
            EXPECT_EQ(drawn, fonts) << "differing in " << differing(drawn, fonts);
        }
    }
}

// The first frame of play, painted with the status row's pictures and with the fonts.
TEST(TextPictures, TheFirstPlayFrameIsPixelEqualWithThePictures) {
    skipUnlessFontsAsDrawn();
    skitter::Frmskitter game;
    game.Cmdstart_Click();
    const skitter::view::Snapshot playing = skitter::view::snapshotOf(game);
    const auto paint = [&playing](qreal dpr) {
        // A new painter for each call, so that no caption drawn with the fonts is left over for
        // the pass with the pictures.
        skitter::FramePainter painter;
        // QImage does not clear its pixels and nothing fills them here, so the comparison relies
        // on the painter covering the whole region. At scale 2 the image is 1938 by 1218.
        QImage image(QSize(969, 609) * dpr, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        const QRegion all(0, 0, 969, 609);
        p.setClipRegion(all);
        painter.paint(p, all, playing, dpr);
        return image;
    };
    for (const qreal dpr : text_pictures::scales) {
        SCOPED_TRACE(text_pictures::scaleName(dpr).toStdString());
        // The order matters: fonts first, then Allowed, then the same frame again.
        const QImage fonts = paint(dpr);
        const Allowed allowed(true);
        const QImage drawn = paint(dpr);
        EXPECT_EQ(drawn, fonts) << "differing in " << differing(drawn, fonts);
    }
}

// One thing a user may have set up. Each row below uses either a file or a variable and leaves the
// other null.
struct Setting {
    const char* what;
    const char* file;     // made under the temporary home, if any
    const char* variable; // set to the home's path, if any
};

TEST(TextPictures, FontsAsDrawnOnlyWithoutTheUsersOwnFontSettings) {
    skipUnlessFontsAsDrawn();
    // The two font rows also settle that a font in a nested folder counts, and that its name
    // counts in capitals.
    const Setting settings[] = {
        {"a fontconfig configuration of the user's", ".config/fontconfig/fonts.conf", nullptr},
        {"the old place of one", ".fonts.conf", nullptr},
        {"a Lato of the user's", ".local/share/fonts/lato/Lato-Black.ttf", nullptr},
        {"one in the old font folder", ".fonts/LATO-BLACK.TTF", nullptr},
        {"another configuration file", nullptr, "FONTCONFIG_FILE"},
    };
    // The environment as it was, for the tests after this one.
    std::vector<std::pair<const char*, std::optional<std::string>>> kept;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(name);
        // The value is copied, as the setenv calls below may invalidate what getenv returned. An
        // empty optional keeps "not set" apart from "set to nothing".
        kept.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.what);
        // A new home for each setting, deleted at the end of the pass, so one row's file cannot
        // decide the next row's result.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // HOME alone is not enough: XDG_CONFIG_HOME and XDG_DATA_HOME, if set, take the place of
        // .config and .local/share beneath it, so both are cleared.
        const std::string path = dir.path().toStdString();
        ::setenv("HOME", path.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
        // The control: with the empty home accepted, the refusal below can come only from the
        // setting added in between.
        EXPECT_TRUE(text_pictures::fontsAsDrawn()) << "an empty home";
        if (setting.file != nullptr) {
            const std::filesystem::path file = std::filesystem::path(path) / setting.file;
            std::filesystem::create_directories(file.parent_path());
            // A lone newline is no font and no configuration, so the file's being there must be
            // enough.
            std::ofstream(file) << "\n";
        }
        if (setting.variable != nullptr) ::setenv(setting.variable, path.c_str(), 1);
        EXPECT_FALSE(text_pictures::fontsAsDrawn());
        if (setting.variable != nullptr) ::unsetenv(setting.variable);
    }
    // Variables that were not set before are removed again, not left empty.
    for (const auto& [name, value] : kept) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
}

TEST(TextPictures, RenderingAsDrawnUnlessTheDesktopSetsAnother) {
    // Entries that are absent count as drawn, and so do the expected values written out. A single
    // other value is enough to refuse. The resolution plays no part: 144 passes, and the last row
    // fails for its rgba entry, which must be read although no newline ends it.
    const struct {
        const char* resources;
        bool as_drawn;
    } cases[] = {
        {"", true},
        {"Xft.dpi:\t144\nXcursor.size:\t24\n", true},
        {"Xft.antialias:\t1\nXft.hintstyle:\thintslight\nXft.rgba:\tnone\n", true},
        {"Xft.antialias:\t0\n", false},
        {"Xft.hintstyle:\thintfull\n", false},
        {"Xft.dpi:\t96\nXft.rgba:\trgb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_pictures::resourcesAsDrawn(c.resources), c.as_drawn) << c.resources;
    }
}

} // namespace
