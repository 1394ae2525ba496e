// SPDX-License-Identifier: MIT
// The captions of FramePainter: each label's text drawn once into an image of its own, at the
// screen's scale, until its caption changes; the opening ones drawn ahead on a thread of their
// own while the window is set up.
#include "paint/frame_painter.h"

#include "paint/fatal.h"
#include "paint/pictures.h"
#include "paint/text_pictures.h"

#include <QPainter>

#include <future>
#include <utility>

namespace skitter {

using namespace layout;

void FramePainter::takePrepared() {
    if (!prepared_.valid()) return;
    try {
        for (auto& [look, rendered] : prepared_.get())
            caption_cache_[look] = std::move(rendered);
    } catch (const std::exception& error) {
        // The captions' thread could not draw them (a picture missing, no memory): the program
        // ends here, on the event thread, which may close what is open.
        fatal(QString::fromStdString(error.what()));
    }
}

const QImage& FramePainter::captionImage(const LabelLook& look, const std::string& caption,
                                         qreal dpr) {
    CachedCaption& cached = caption_cache_[&look];
    if (cached.image.isNull() || cached.caption != caption || cached.dpr != dpr) {
        cached = render(look, caption, dpr);
        // The first game's status row comes drawn ahead; its first change, a second later at
        // the latest, needs the fonts, which took 4 ms to load (measured): they load meanwhile.
        const text_pictures::Caption* drawn = text_pictures::caption(look, caption);
        if (!fonts_loaded_.valid() && text_pictures::allowed() && drawn != nullptr &&
            drawn->playing) {
            fonts_loaded_ = std::async(std::launch::async, [&face = *drawn->look] {
                text_pictures::drawCaption(face, " 1", 1);
            });
        }
    }
    return cached.image;
}

void FramePainter::prepareCaptions(const view::Snapshot& frame, qreal dpr) {
    std::vector<std::pair<const LabelLook*, std::string>> wanted;
    const auto& labels = view::shownLabels();
    for (std::size_t k = 0; k < labels.size(); ++k) {
        if (frame.labels[k].visible) wanted.emplace_back(&labels[k]->look, frame.labels[k].caption);
    }
    for (const CreditLabel* credit : {&credit_left, &credit_right})
        wanted.emplace_back(&credit->look, credit->text);
    // Text may be drawn into images on any thread where fonts come from fontconfig, as on every
    // platform of this desktop; pictures may be decoded on any.
    prepared_ = std::async(std::launch::async, [wanted = std::move(wanted), dpr] {
        // The banner's picture too: decoding it and loading Qt's image format plugins take
        // another 2 to 3 ms (measured).
        pictures::banner();
        std::vector<std::pair<const LabelLook*, CachedCaption>> rendered;
        rendered.reserve(wanted.size());
        for (const auto& [look, caption] : wanted)
            rendered.emplace_back(look, render(*look, caption, dpr));
        return rendered;
    });
}

FramePainter::CachedCaption FramePainter::render(const LabelLook& look, const std::string& caption,
                                                 qreal dpr) {
    // The opening texts come drawn ahead where they may, the rest from the fonts.
    QImage image = text_pictures::caption(look, caption, dpr);
    if (image.isNull()) image = text_pictures::drawCaption(look, caption, dpr);
    return {caption, dpr, std::move(image)};
}

void FramePainter::paintLabel(QPainter& painter, const LabelLook& look, const std::string& caption,
                              qreal dpr) {
    painter.drawImage(look.rect.topLeft(), captionImage(look, caption, dpr));
}

} // namespace skitter
