// SPDX-License-Identifier: MIT
#include "app/window_picture.h"

#include "app/argument_text.h"
#include "replay/format.h"
#include "window/game_window.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace skitter {

// At 83456 ms there are 834 whole tenths, and the last digit, 4, follows the clock's text:
// "run.rec" gives "run-1:23.4.png". Tenths are cut, not rounded.
std::string pictureName(const std::string& recording, GameClock::Time at) {
    std::string base = recording.empty() ? std::string("skitterblaster") : recording;
    // The order matters: "run.rec.gz" loses .gz first and then .rec. A name that is nothing but an
    // ending, such as ".rec", keeps it, so the base is never emptied here.
    for (const std::string ending : {".gz", ".rec"}) {
        if (base.size() > ending.size() && base.ends_with(ending))
            base.resize(base.size() - ending.size());
    }
    // Tenths, as the player reads a time off the title.
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(at).count() / 100;
    return base + "-" + replay::clockText(at) + "." + std::to_string(tenths % 10) + ".png";
}

std::optional<std::string> saveWindowPicture(GameWindow& window, const std::string& recording,
                                             GameClock::Time at) {
    const std::string name = pictureName(recording, at);
    // The picture is drawn afresh, every pixel of it, as the window shows it now.
    const QImage picture = window.grab().toImage();
    QSaveFile file(QFile::decodeName(name.c_str()));
    // QSaveFile writes to a temporary file and puts it under the final name only at commit(). A
    // failure earlier in the chain returns without committing, which leaves a picture already
    // there under that name untouched.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "skitterblaster: cannot save the picture as %s: %s\n",
                     printable(name).c_str(), qPrintable(file.errorString()));
        return std::nullopt;
    }
    std::fprintf(stderr, "skitterblaster: the picture at %s is in %s\n",
                 replay::clockText(at, true).c_str(), printable(name).c_str());
    return name;
}

} // namespace skitter
