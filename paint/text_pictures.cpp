// SPDX-License-Identifier: MIT
#include "paint/text_pictures.h"

#include "paint/fonts.h"

#include <QFile>
#include <QPainter>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

namespace skitter::text_pictures {

using namespace layout;

namespace {

// Finds ready-made pictures for fixed texts, and checks whether the installed fonts and settings
// still match what they were drawn with. fontsAsDrawn() and resourcesAsDrawn() only report; the
// lookups at the end return nothing until setAllowed(true), and then only for an exact text, look
// and scale. One list, read once, serves both sides: font hashes for the check, places for the
// button captions. drawCaption() makes the same kind of image from the fonts.
Qt::Alignment alignmentOf(Align align) {
    switch (align) {
    case Align::left:
        return Qt::AlignLeft | Qt::AlignTop;
    case Align::right:
        return Qt::AlignRight | Qt::AlignTop;
    case Align::centre:
        return Qt::AlignHCenter | Qt::AlignTop;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

// What tools/make_pictures wrote beside the pictures: the font files they were drawn from and
// where each button caption goes.
struct Manifest {
    struct Font {
        std::string path;
        std::int64_t size = 0;
        std::uint64_t hash = 0;
    };
    std::vector<Font> fonts;
    std::map<QString, QPoint> places;
};

// The function's static is filled by the first caller, even if threads race, and is only read
// afterwards. If the list can't be opened it stays empty, which fontsAsDrawn() takes as a no.
const Manifest& manifest() {
    static const Manifest read = [] {
        Manifest m;
        QFile file(QStringLiteral(":/assets/text/pictures.txt"));
        if (!file.open(QIODevice::ReadOnly)) return m;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Runs of blanks count as one, and a line counts only with exactly four words: "font",
            // path, size and hexadecimal hash, or "place", key, x and y. Other lines are passed
            // over.
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() == 4 && words[0] == "font") {
                m.fonts.push_back({words[1].toStdString(), words[2].toLongLong(),
                                   words[3].toULongLong(nullptr, 16)});
            } else if (words.size() == 4 && words[0] == "place") {
                m.places[QString::fromLatin1(words[1])] =
                    QPoint(words[2].toInt(), words[3].toInt());
            }
        }
        return m;
    }();
    return read;
}

} // namespace

// Eight bytes at a time: the three faces are 2 MB, read on the start's own thread.
std::uint64_t hashOfFile(const std::string& path, std::int64_t& size) {
    // Stays -1 on each early return, so a caller can tell failure by the size; the 0 returned with
    // it is not a signal by itself.
    size = -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::uint64_t hash = 14695981039346656037ULL;
    std::vector<unsigned char> buffer(1 << 16);
    std::int64_t total = 0;
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            ::close(fd);
            return 0;
        }
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        std::size_t k = 0;
        // memcpy reads the word without asking for alignment. What is left of a read goes in byte
        // by byte: 20 bytes make two words and four single steps.
        for (; k + 8 <= n; k += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, buffer.data() + k, 8);
            hash = (hash ^ word) * 1099511628211ULL;
        }
        for (; k < n; ++k)
            hash = (hash ^ buffer[k]) * 1099511628211ULL;
        total += got;
    }
    ::close(fd);
    size = total;
    return hash;
}

namespace {

// A variable set to an empty string counts as unset.
std::filesystem::path fromEnvironment(const char* name, const std::filesystem::path& otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::filesystem::path(value) : otherwise;
}

// Whether a folder of fonts may hold another Lato; a large one is taken as holding one.
bool mayHoldLato(const std::filesystem::path& folder) {
    // With an error code passed in, the filesystem calls report failure through it instead of
    // throwing.
    std::error_code failed;
    if (!std::filesystem::exists(folder, failed)) return false;
    int seen = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, failed);
         !failed && it != std::filesystem::recursive_directory_iterator(); it.increment(failed)) {
        // Folders count towards the limit as well as files; the 2001st entry ends the walk with a
        // yes.
        if (++seen > 2000) return true;
        std::string name = it->path().filename().string();
        // Lower-cased so that "Lato-Bold.ttf" matches too. The unsigned char matters: tolower() is
        // undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name.find("lato") != std::string::npos) return true;
    }
    // A walk cut short by an error proves nothing about the rest, so it counts as a yes.
    return failed.operator bool();
}

// Atomic, so one thread may set it while another reads it.
std::atomic<bool> pictures_allowed{false};

} // namespace

const std::vector<Caption>& captions() {
    // The texts as the game opens with them, and the status row as the first game starts.
    static const std::vector<Caption> all = [] {
        // Both games live only while the list is built: the captions are copied out of them, while
        // `look` points at the layout's own labels.
        const Frmskitter opening;
        Frmskitter started;
        started.Cmdstart_Click();
        const auto in = [](const Frmskitter& game, const char* name, const GameLabel& label,
                           bool playing) {
            // `label.label` is a pointer to member, so the same layout entry can read its caption
            // from either game.
            return Caption{name, &label.look, (game.*label.label).caption, playing};
        };
        const auto& back = status_labels_back;
        return std::vector<Caption>{
            in(opening, "tagline", teksti, false),
            in(opening, "visit_area", vatxt, false),
            in(opening, "visit_points", vatxt2, false),
            {"credit_left", &credit_left.look, credit_left.text, false},
            {"credit_right", &credit_right.look, credit_right.text, false},
            in(started, "visit_time_caption", back[0], true),
            in(started, "score_caption", back[1], true),
            in(started, "visit_time", back[2], true),
            in(started, "score", back[3], true),
            in(started, "high_score_caption", back[4], true),
            in(started, "high_score", back[5], true),
            in(started, "balls_caption", balls_labels[0], true),
            in(started, "balls", balls_labels[1], true),
        };
    }();
    return all;
}

const std::array<ButtonCaption, 2>& buttonCaptions() {
    // The ampersand is part of the text that buttonCaption() compares.
    static const std::array<ButtonCaption, 2> all{{
        {"start", "&Start", false},
        {"start_pressed", "&Start", true},
    }};
    return all;
}

// The result is part of the file names and of the list's keys, so changing its form would make the
// lookups miss.
QString scaleName(qreal scale) {
    return QString::number(scale);
}

QImage drawCaption(const LabelLook& look, const std::string& text, qreal dpr) {
    // Opaque: the label's box is filled black, its caption drawn at the screen's own scale.
    QImage image(look.rect.size() * dpr, QImage::Format_RGB32);
    // Set before the painter starts, so that drawing stays in the label's units: a 100 x 20 box at
    // 1.5 has 150 x 30 pixels, yet the text is laid out in 100 x 20.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(fonts::forFace(look.face));
    painter.setPen(look.colour);
    painter.drawText(QRect(QPoint(0, 0), look.rect.size()),
                     static_cast<int>(alignmentOf(look.align)), QString::fromStdString(text));
    return image;
}

void readList() {
    static_cast<void>(manifest());
}

bool fontsAsDrawn() {
    const Manifest& drawn = manifest();
    // all_of() below is true for an empty list, which would pass with nothing compared.
    if (drawn.fonts.empty()) return false;
    // Another configuration, or another Lato of the user's, may give other glyphs or another
    // rendering of them.
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        // Here a variable counts even when it is empty, unlike in fromEnvironment().
        if (std::getenv(name) != nullptr) return false;
    }
    const std::filesystem::path home = fromEnvironment("HOME", "/nonexistent");
    const std::filesystem::path config = fromEnvironment("XDG_CONFIG_HOME", home / ".config");
    const std::filesystem::path data = fromEnvironment("XDG_DATA_HOME", home / ".local/share");
    std::error_code failed;
    for (const auto& path : {config / "fontconfig", home / ".fonts.conf", home / ".fonts.conf.d"}) {
        // A path that can't be examined is treated like one that exists.
        if (std::filesystem::exists(path, failed) || failed) return false;
    }
    for (const auto& folder :
         {data / "fonts", home / ".fonts", std::filesystem::path("/usr/local/share/fonts")}) {
        if (mayHoldLato(folder)) return false;
    }
    // Comes last because it reads whole files; it stops at the first font that differs.
    return std::all_of(drawn.fonts.begin(), drawn.fonts.end(), [](const Manifest::Font& font) {
        std::int64_t size = 0;
        const std::uint64_t hash = hashOfFile(font.path, size);
        return size == font.size && hash == font.hash;
    });
}

// Takes "name: value" lines. Names that aren't tested, and tested ones that are absent, count as
// plain, so an empty string gives true. "Xft.rgba: rgb" gives false.
bool resourcesAsDrawn(std::string_view resources) {
    std::size_t from = 0;
    while (from < resources.size()) {
        std::size_t end = resources.find('\n', from);
        if (end == std::string_view::npos) end = resources.size();
        const std::string_view line = resources.substr(from, end - from);
        // For a last line without a newline this passes the end, and the loop stops.
        from = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        const bool plain = name == "Xft.antialias"   ? value == "1" || value == "true"
                           : name == "Xft.hintstyle" ? value == "hintslight"
                           : name == "Xft.rgba"      ? value == "none"
                                                     : true;
        if (!plain) return false;
    }
    return true;
}

void setAllowed(bool allowed) {
    pictures_allowed.store(allowed);
}

bool allowed() {
    return pictures_allowed.load();
}

namespace {

QImage load(const char* name, qreal dpr) {
    QImage image(
        QStringLiteral(":/assets/text/%1@%2.png").arg(QLatin1StringView(name), scaleName(dpr)));
    if (image.isNull()) return image;
    // The same format as drawCaption() uses, whatever the PNG was stored in.
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    return image;
}

// Exact comparison works as 1, 1.5 and 2 have exact binary forms; 1.25 finds nothing.
bool drawnAt(qreal dpr) {
    return std::find(scales.begin(), scales.end(), dpr) != scales.end();
}

} // namespace

// Only the size of the box is compared, not its position. The pointer is into the static list, so
// it stays valid.
const Caption* caption(const LabelLook& look, const std::string& text) {
    for (const Caption& drawn : captions()) {
        const LabelLook& as = *drawn.look;
        if (text == drawn.text && look.rect.size() == as.rect.size() && look.colour == as.colour &&
            look.align == as.align && look.face == as.face) {
            return &drawn;
        }
    }
    return nullptr;
}

QImage caption(const LabelLook& look, const std::string& text, qreal dpr) {
    if (!allowed() || !drawnAt(dpr)) return {};
    const Caption* drawn = caption(look, text);
    if (drawn == nullptr) return {};
    QImage image = load(drawn->name, dpr);
    // Refuses a picture made for a box of another size, and a missing one, whose size is 0 x 0.
    if (image.size() != look.rect.size() * dpr) return {};
    return image;
}

std::optional<Placed> buttonCaption(const QString& text, bool sunken, qreal dpr) {
    if (!allowed() || !drawnAt(dpr)) return std::nullopt;
    for (const ButtonCaption& drawn : buttonCaptions()) {
        if (text != QLatin1StringView(drawn.text) || sunken != drawn.sunken) continue;
        const QString key =
            QStringLiteral("%1@%2").arg(QLatin1StringView(drawn.name), scaleName(dpr));
        const auto place = manifest().places.find(key);
        // Without a listed place the picture could not be positioned, so it isn't used.
        if (place == manifest().places.end()) return std::nullopt;
        QImage image = load(drawn.name, dpr);
        if (image.isNull()) return std::nullopt;
        return Placed{image, place->second};
    }
    return std::nullopt;
}

} // namespace skitter::text_pictures
