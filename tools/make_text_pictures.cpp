// SPDX-License-Identifier: MIT
// Draws the opening screen's fixed texts (paint/text_pictures.h) with the fonts, exactly as the
// game draws them, at every scale they are kept at, and writes them with a list of the font
// files they come from into assets/text/. Run it by hand after a change of those texts, their
// looks or the fonts, then commit the files (assets/README.md):
//
//   QT_QPA_PLATFORM=offscreen ./build/release/tools/make_text_pictures assets/text

#include "paint/text_pictures.h"
#include "window/game_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace skitter;

void save(const QImage& image, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QImage plain = image;
    plain.setDevicePixelRatio(1);
    if (!plain.save(path, "PNG")) qFatal("Cannot write %s", qPrintable(path));
    std::printf("wrote %s\n", qPrintable(path));
}

// The file fontconfig gives for Lato at a weight and slant, as Qt asks it for the game's faces.
std::string latoFile(int weight, int slant) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Lato"));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    std::string path;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    if (path.find("Lato") == std::string::npos) qFatal("No Lato file for weight %d", weight);
    return path;
}

// The box of the pixels in which two images of one size differ.
QRect differing(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QImage rendered(QWidget& widget, qreal dpr) {
    QImage image(widget.size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QDir dir(args.size() > 1 ? args[1] : QStringLiteral("assets/text"));
    if (!dir.exists()) qFatal("No such directory: %s", qPrintable(dir.path()));
    // Drawn from the fonts: the pictures themselves must not stand in.
    text_pictures::setAllowed(false);

    QStringList list{QStringLiteral("# Written by tools/make_text_pictures: the font files the "
                                    "pictures are drawn from (path, bytes, hash), and where each "
                                    "button caption goes (device pixels).")};
    for (const std::string& file :
         {latoFile(FC_WEIGHT_BLACK, FC_SLANT_ROMAN), latoFile(FC_WEIGHT_BLACK, FC_SLANT_ITALIC),
          latoFile(FC_WEIGHT_REGULAR, FC_SLANT_ROMAN)}) {
        std::int64_t size = 0;
        const std::uint64_t hash = text_pictures::hashOfFile(file, size);
        list << QStringLiteral("font %1 %2 %3")
                    .arg(QString::fromStdString(file))
                    .arg(size)
                    .arg(hash, 16, 16, QLatin1Char('0'));
    }

    for (const qreal scale : text_pictures::scales) {
        for (const auto& caption : text_pictures::captions()) {
            save(text_pictures::drawCaption(*caption.look, caption.text, scale), dir,
                 QStringLiteral("%1@%2.png")
                     .arg(QLatin1StringView(caption.name), text_pictures::scaleName(scale)));
        }
    }

    GameWindow window;
    for (const auto& caption : text_pictures::buttonCaptions()) {
        const QString text = QString::fromLatin1(caption.text);
        QPushButton* button = nullptr;
        for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
            if (candidate->text() == text) button = candidate;
        }
        if (button == nullptr) qFatal("No button %s", caption.text);
        button->setDown(caption.sunken);
        for (const qreal scale : text_pictures::scales) {
            const QImage with_text = rendered(*button, scale);
            button->setText(QString());
            const QImage without = rendered(*button, scale);
            button->setText(text);
            const QRect box = differing(with_text, without);
            // Inside the dotted focus frame (4 pixels in), which is drawn before the caption.
            const QRect inside(
                QPointF(5 * scale, 5 * scale).toPoint(),
                QPointF((button->width() - 5) * scale - 1, (button->height() - 5) * scale - 1)
                    .toPoint());
            if (box.isEmpty() || !inside.contains(box))
                qFatal("The caption of %s does not keep inside the focus frame", caption.name);
            const QString name = QStringLiteral("%1@%2").arg(QLatin1StringView(caption.name),
                                                             text_pictures::scaleName(scale));
            save(with_text.copy(box), dir, name + QStringLiteral(".png"));
            list << QStringLiteral("place %1 %2 %3").arg(name).arg(box.x()).arg(box.y());
        }
        button->setDown(false);
    }

    QFile out(dir.filePath(QStringLiteral("pictures.txt")));
    if (!out.open(QIODevice::WriteOnly) || out.write((list.join(u'\n') + u'\n').toUtf8()) < 0) {
        qFatal("Cannot write %s", qPrintable(out.fileName()));
    }
    std::printf("wrote %s\n", qPrintable(out.fileName()));
    return 0;
}
