// SPDX-License-Identifier: MIT
#include "paint/replay_bar.h"

#include "paint/fonts.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>

namespace skitter::view {

namespace {

// The track of the timeline, inside the bar's lower half.
constexpr QRect track{bar_rect.left() + 8, bar_rect.top() + 28, bar_rect.width() - 16, 4};

const QColor ground(20, 20, 36);
// Serves the unplayed track, the arrows not held and the rule under the help, and in a lighter
// shade the help text, so changing it shifts all of these.
const QColor dim(90, 90, 110);
const QColor text_colour(230, 230, 230);
const QColor reached(0, 200, 220);
const QColor start_mark(0, 255, 0);
const QColor over_mark(255, 60, 60);
const QColor best_mark(255, 255, 0);

// Cuts to whole seconds rather than rounding, and shows hours only from 3600 seconds on, when the
// minutes get two digits: 36125 tenths with `with_tenths` gives "1:00:12.5", while 754 tenths
// gives "1:15.4".
std::string clock(std::int64_t tenths, bool with_tenths) {
    const std::int64_t seconds = tenths / 10;
    std::string out;
    if (seconds >= 3600) {
        out = std::to_string(seconds / 3600) + ":";
        const std::int64_t minutes = seconds / 60 % 60;
        if (minutes < 10) out += "0";
        out += std::to_string(minutes);
    } else {
        out = std::to_string(seconds / 60);
    }
    const std::int64_t s = seconds % 60;
    out += (s < 10 ? ":0" : ":") + std::to_string(s);
    if (with_tenths) out += "." + std::to_string(tenths % 10);
    return out;
}

// The whole length is spread over width - 1 steps, so time 0 falls on the track's first column and
// `bar.length` on its last; times outside that range stick to the ends. An empty replay returns
// early, which also avoids dividing by zero.
int xOf(const Bar& bar, std::int64_t tenths) {
    if (bar.length <= 0) return track.left();
    const std::int64_t along =
        std::clamp<std::int64_t>(tenths, 0, bar.length) * (track.width() - 1) / bar.length;
    return track.left() + static_cast<int>(along);
}

// Draws in device pixels, each window pixel rounded to whole device pixels, so that every
// edge is sharp at any scale.
class DevicePainter {
  public:
    // The painter is open on `image` for as long as this object lives, so the image has to outlive
    // it.
    DevicePainter(QImage& image, double dpr, QPoint origin)
        : painter_(&image), dpr_(dpr), origin_(origin) {}
    [[nodiscard]] int at(int window_px) const {
        return static_cast<int>(std::lround(window_px * dpr_));
    }
    // Rounds both edges instead of position and size, so rectangles that touch in the window still
    // touch after scaling. At 1.5, a box at x 1 one pixel wide becomes column 2 alone, and its
    // neighbour at x 2 becomes columns 3 and 4. The -1 is there because QRect's corner points are
    // inclusive.
    [[nodiscard]] QRect device(const QRect& r) const {
        const QPoint o = r.topLeft() - origin_;
        return {QPoint(at(o.x()), at(o.y())),
                QPoint(at(o.x() + r.width()) - 1, at(o.y() + r.height()) - 1)};
    }
    void fill(const QRect& r, const QColor& colour) { painter_.fillRect(device(r), colour); }
    void text(const QRect& r, int pixel_size, const QColor& colour, int flags,
              const QString& words) {
        QFont font = fonts::plain();
        // QFont accepts only pixel sizes above zero, hence the floor of 1.
        font.setPixelSize(std::max(1, at(pixel_size)));
        painter_.setFont(font);
        painter_.setPen(colour);
        painter_.drawText(device(r), flags, words);
    }
    // An arrow in a box of the window, pointing one of four ways.
    void arrow(const QRect& box, std::uint8_t way, const QColor& colour) {
        // The tip is the middle of the side pointed to, the base the two opposite corners. `way`
        // is compared whole, so it must be a single direction; a combination of bits leaves the
        // polygon empty.
        const QRect d = device(box);
        const QPoint c = d.center();
        QPolygon p;
        if (way == Bar::left)
            p << QPoint(d.left(), c.y()) << QPoint(d.right(), d.top()) << d.bottomRight();
        if (way == Bar::right) p << QPoint(d.right(), c.y()) << d.topLeft() << d.bottomLeft();
        if (way == Bar::up) p << QPoint(c.x(), d.top()) << d.bottomLeft() << d.bottomRight();
        if (way == Bar::down) p << QPoint(c.x(), d.bottom()) << d.topLeft() << d.topRight();
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(colour);
        painter_.drawPolygon(p);
    }
    QPainter& painter() { return painter_; }

  private:
    QPainter painter_;
    double dpr_;
    QPoint origin_;
};

} // namespace

// The help grows the bar upwards only: the bottom edge stays, so everything placed relative to
// `bar_rect` keeps its place whether or not help shows.
QRect barRect(const Bar& bar) {
    if (!bar.help) return bar_rect;
    return bar_rect.adjusted(0, -bar_help_rows * bar_row_px, 0, 0);
}

QRect timelineRect() {
    return track;
}

// The reverse of xOf(), over the same width - 1 steps. Adding half the divisor before dividing
// rounds to nearest: over 100 steps, step 1 of a 250-tenth replay is (500 + 100) / 200 = 3. An x
// beyond the track gives the nearest end, and a zero length gives 0.
std::int64_t timelineTimeAt(const Bar& bar, int x) {
    const int along = std::clamp(x - track.left(), 0, track.width() - 1);
    // Rounded to the nearest tenth.
    return (static_cast<std::int64_t>(along) * bar.length * 2 + (track.width() - 1)) /
           (2 * static_cast<std::int64_t>(track.width() - 1));
}

// Takes in more than the thin track, so it is easy to hit: 4 pixels past each end, 8 above, and
// down to the bar's lower edge. timelineTimeAt() clamps what falls in the side margins.
bool onTimeline(const Bar& bar, QPoint at) {
    const QRect take(track.left() - 4, bar_rect.top() + 20, track.width() + 8,
                     bar_rect.bottom() + 1 - (bar_rect.top() + 20));
    return bar.shown && take.contains(at);
}

std::string barText(const Bar& bar) {
    std::string out = "Replay";
    if (bar.live) out += " live";
    out += "   " + clock(bar.at, true) + " / " + clock(bar.length, false);
    // Speed is a power of two: 2 reads ×4, -2 reads ×1/4, and 0 adds nothing. Its size must stay
    // below the bits of an int for the shift.
    if (bar.speed > 0) out += "   \u00d7" + std::to_string(1 << bar.speed);
    if (bar.speed < 0) out += "   \u00d71/" + std::to_string(1 << -bar.speed);
    if (bar.paused) out += "   paused";
    if (!bar.note.empty()) out += "   " + bar.note;
    return out;
}

QImage renderBar(const Bar& bar, double dpr) {
    const QRect whole = barRect(bar);
    QImage image(static_cast<int>(std::lround(whole.width() * dpr)),
                 static_cast<int>(std::lround(whole.height() * dpr)), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, so the ground has to go down before anything else.
    image.fill(ground);
    DevicePainter d(image, dpr, whole.topLeft());
    d.painter().setRenderHint(QPainter::Antialiasing, false);
    d.painter().setRenderHint(QPainter::TextAntialiasing, true);

    if (bar.help) {
        static const std::array<const char*, bar_help_rows> rows{
            "Space or a click on the field: pause   Up, Down or the wheel: speed   Left, Right: "
            "5 s   Home, End",
            "Page Up, Page Down: games   B: the best game   while paused . and , : a motion tick "
            "on, back   K: the arrows held",
            "a click or a drag on the timeline: go there   T: take over and play on   ? or F1: "
            "these keys",
        };
        for (int k = 0; k < bar_help_rows; ++k) {
            d.text(QRect(whole.left() + 8, whole.top() + 2 + k * bar_row_px, whole.width() - 16,
                         bar_row_px),
                   11, dim.lighter(170), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(rows[static_cast<std::size_t>(k)]));
        }
        d.fill(QRect(whole.left(), bar_rect.top() - 1, whole.width(), 1), dim);
    }

    // The pause or play sign, then the words.
    const QRect sign(bar_rect.left() + 8, bar_rect.top() + 6, 12, 12);
    if (bar.paused) {
        d.fill(QRect(sign.left() + 1, sign.top(), 4, 12), text_colour);
        d.fill(QRect(sign.left() + 7, sign.top(), 4, 12), text_colour);
    } else {
        d.arrow(sign, Bar::right, text_colour);
    }
    // Stops 92 pixels short of the bar's right end, leaving room for the arrow keys.
    d.text(QRect(bar_rect.left() + 28, bar_rect.top() + 2, bar_rect.width() - 120, 20), 13,
           text_colour, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(barText(bar)));

    if (bar.keys) {
        // Left, up, down, right, as on a keyboard.
        const int right_edge = bar_rect.right() - 8;
        struct Arrow {
            std::uint8_t way;
            int x;
        };
        const std::array<Arrow, 4> arrows{{{Bar::left, right_edge - 59},
                                           {Bar::up, right_edge - 44},
                                           {Bar::down, right_edge - 29},
                                           {Bar::right, right_edge - 14}}};
        for (const auto& a : arrows) {
            // `held` is a set of direction bits, so several arrows can light up at once.
            d.arrow(QRect(a.x, bar_rect.top() + 6, 12, 12), a.way,
                    (bar.held & a.way) != 0 ? best_mark : dim);
        }
    }

    // The timeline: the ground, the part played, each game's start and end, the point reached.
    d.fill(track, dim);
    // The extra column keeps one pixel lit even at time 0.
    d.fill(QRect(track.left(), track.top(), xOf(bar, bar.at) - track.left() + 1, track.height()),
           reached);
    // From here later marks cover earlier ones, so the order matters. The best game's mark reaches
    // 8 pixels beyond the track on both sides instead of 5, and so still shows where an end mark
    // lands on it. A `best` that matches no index highlights nothing.
    for (std::size_t k = 0; k < bar.starts.size(); ++k) {
        const bool best = static_cast<int>(k) == bar.best;
        d.fill(QRect(xOf(bar, bar.starts[k]), track.top() - (best ? 8 : 5), 2,
                     track.height() + (best ? 16 : 10)),
               best ? best_mark : start_mark);
    }
    for (const std::int64_t over : bar.overs)
        d.fill(QRect(xOf(bar, over), track.top() - 5, 2, track.height() + 10), over_mark);
    // Drawn last to stay on top, and centred on its column by the -2 with a width of 5.
    d.fill(QRect(xOf(bar, bar.at) - 2, track.top() - 4, 5, track.height() + 8), Qt::white);
    return image;
}

} // namespace skitter::view
