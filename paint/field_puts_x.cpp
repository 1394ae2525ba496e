// SPDX-License-Identifier: MIT
#include "paint/field_puts_x.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

namespace skitter {

namespace {

long area(const QRect& r) {
    return static_cast<long>(r.width()) * r.height();
}

// Whether the window's pixels are what a QImage::Format_RGB32 holds: 24-bit colour in 32-bit
// words, least significant byte first.
bool takesRgb32(xcb_connection_t* connection, std::uint32_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry == nullptr) return false;
    const bool depth24 = geometry->depth == 24;
    std::free(geometry);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (!depth24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    const int count = xcb_setup_pixmap_formats_length(setup);
    return std::any_of(formats, formats + count, [](const xcb_format_t& f) {
        return f.depth == 24 && f.bits_per_pixel == 32;
    });
}

// A box being gathered, its edges inclusive, with its area kept: this runs for every place
// against several boxes.
struct Box {
    int left, top, right, bottom;
    long area;
};

long areaOf(int left, int top, int right, int bottom) {
    return static_cast<long>(right - left + 1) * (bottom - top + 1);
}

// The boxes, places gathered while a box costs less than the pixels it adds; a place joins the
// one of the last few boxes that it adds the fewest pixels to. The places come top to bottom,
// left to right, so their neighbours are among those boxes. Gives up, with more than `limit`
// boxes, once there are more than that.
std::vector<QRect> gatherWithin(const std::vector<QRect>& places, long threshold,
                                std::size_t limit) {
    constexpr std::size_t looked_back = 8;
    std::vector<Box> boxes;
    boxes.reserve(limit + 1);
    for (const QRect& place : places) {
        const int l = place.left();
        const int t = place.top();
        const int r = place.right();
        const int b = place.bottom();
        const long own = areaOf(l, t, r, b);
        std::size_t best = boxes.size();
        long fewest = threshold;
        for (std::size_t k = boxes.size() > looked_back ? boxes.size() - looked_back : 0;
             k < boxes.size(); ++k) {
            const Box& box = boxes[k];
            const long added = areaOf(std::min(box.left, l), std::min(box.top, t),
                                      std::max(box.right, r), std::max(box.bottom, b)) -
                               box.area - own;
            if (added < fewest) {
                fewest = added;
                best = k;
            }
        }
        if (best < boxes.size()) {
            Box& box = boxes[best];
            box = {std::min(box.left, l), std::min(box.top, t), std::max(box.right, r),
                   std::max(box.bottom, b), 0};
            box.area = areaOf(box.left, box.top, box.right, box.bottom);
        } else {
            boxes.push_back({l, t, r, b, own});
            if (boxes.size() > limit) break;
        }
    }
    std::vector<QRect> rects;
    rects.reserve(boxes.size());
    for (const Box& box : boxes)
        rects.emplace_back(QPoint(box.left, box.top), QPoint(box.right, box.bottom));
    return rects;
}

// Whether one box a band of rows, each row from its leftmost place to its rightmost, would cost
// the X server nearly as much as the whole field in one put: then no set of boxes saves enough
// to pay for choosing them (at full pace every row of balls reaches across the field).
bool spanMostOf(const std::vector<QRect>& places, const QRect& whole) {
    const auto rows = static_cast<std::size_t>(whole.height());
    std::vector<int> left(rows, whole.right() + 1);
    std::vector<int> right(rows, whole.left() - 1);
    // Places one after another on the same rows (the field's come top to bottom, and at full
    // pace a row of balls shares its rows) are joined first, so each band's rows are gone
    // through once rather than once a place, each row's edge waiting on the one stored before.
    for (std::size_t k = 0; k < places.size();) {
        const QRect& p = places[k];
        int l = p.left();
        int r = p.right();
        for (++k;
             k < places.size() && places[k].top() == p.top() && places[k].bottom() == p.bottom();
             ++k) {
            l = std::min(l, places[k].left());
            r = std::max(r, places[k].right());
        }
        l = std::max(l, whole.left());
        r = std::min(r, whole.right());
        const int top = std::max(p.top(), whole.top()) - whole.top();
        const int bottom = std::min(p.bottom(), whole.bottom()) - whole.top();
        for (int y = top; y <= bottom; ++y) {
            const auto row = static_cast<std::size_t>(y);
            left[row] = std::min(left[row], l);
            right[row] = std::max(right[row], r);
        }
    }
    long cost = 0;
    bool inBand = false;
    for (std::size_t row = 0; row < rows; ++row) {
        const bool covered = right[row] >= left[row];
        if (covered) cost += right[row] - left[row] + 1;
        if (covered && !inBand) cost += FieldPutsX::put_cost_px;
        inBand = covered;
    }
    return 4 * cost >= 3 * (FieldPutsX::put_cost_px + area(whole));
}

} // namespace

std::vector<QRect> FieldPutsX::gather(std::vector<QRect> places, const QRect& whole) {
    if (places.empty()) return places;
    if (spanMostOf(places, whole)) return {whole};
    // Top to bottom, left to right: neighbours come one after the other. The places lie on a
    // few hundred rows with a few each, so a count by row and an insertion sort within each
    // row beat a comparison sort of them all.
    int top = places.front().top();
    int bottom = top;
    for (const QRect& p : places) {
        top = std::min(top, p.top());
        bottom = std::max(bottom, p.top());
    }
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(bottom - top) + 2, 0);
    for (const QRect& p : places)
        ++starts[static_cast<std::size_t>(p.top() - top) + 1];
    for (std::size_t k = 1; k < starts.size(); ++k)
        starts[k] += starts[k - 1];
    std::vector<QRect> sorted(places.size());
    for (const QRect& p : places)
        sorted[starts[static_cast<std::size_t>(p.top() - top)]++] = p;
    // Each row now ends where the next began; within it, by left edge. A crowded row (a whole
    // line of places) gets a sort of its own.
    constexpr std::size_t crowded = 32;
    std::size_t begin = 0;
    for (std::size_t row = 0; row + 1 < starts.size(); ++row) {
        const std::size_t end = starts[row];
        if (end - begin > crowded) {
            std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                      sorted.begin() + static_cast<std::ptrdiff_t>(end),
                      [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
            begin = end;
            continue;
        }
        for (std::size_t k = begin + 1; k < end; ++k) {
            const QRect p = sorted[k];
            std::size_t j = k;
            for (; j > begin && sorted[j - 1].left() > p.left(); --j)
                sorted[j] = sorted[j - 1];
            sorted[j] = p;
        }
        begin = end;
    }
    places.swap(sorted);
    std::vector<QRect> boxes = gatherWithin(places, put_cost_px, box_limit);
    // Too many: once more, more coarsely.
    if (boxes.size() > box_limit) boxes = gatherWithin(places, 8 * put_cost_px, box_limit);
    long cost = 0;
    for (const QRect& box : boxes)
        cost += put_cost_px + area(box);
    if (boxes.size() > box_limit || cost >= put_cost_px + area(whole)) return {whole};
    return boxes;
}

std::unique_ptr<FieldPutsX> FieldPutsX::forWindow(const QWindow& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
    xcb_connection_t* const connection = x11->connection();
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (shm == nullptr || shm->present == 0) return nullptr;
    const auto id = static_cast<std::uint32_t>(window.winId());
    if (!takesRgb32(connection, id)) return nullptr;
    // A display elsewhere may say it has the extension and still cannot see our memory: try.
    std::unique_ptr<FieldPutsX> puts(new FieldPutsX(connection, id));
    if (!puts->attach(4096)) return nullptr;
    return puts;
}

FieldPutsX::FieldPutsX(xcb_connection_t* connection, std::uint32_t window)
    : connection_(connection), window_(window) {
    gc_ = xcb_generate_id(connection_);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

FieldPutsX::~FieldPutsX() {
    detach();
    xcb_free_gc(connection_, gc_);
    xcb_flush(connection_);
}

bool FieldPutsX::attach(std::size_t bytes) {
    detach();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* const memory = shmat(id, nullptr, 0);
    // shmat's way of saying it failed.
    if (memory == reinterpret_cast<void*>(-1)) { // NOLINT(performance-no-int-to-ptr)
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    // Marked for removal before the server is asked to attach it, which takes a round trip that
    // a signal may cut short: it goes when both sides have let go, however this process ends.
    // Linux lets the server attach a segment so marked while we hold it.
    shmctl(id, IPC_RMID, nullptr);
    const std::uint32_t segment = xcb_generate_id(connection_);
    xcb_generic_error_t* const error =
        xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment,
                                                              static_cast<std::uint32_t>(id), 1));
    if (error != nullptr) {
        std::free(error);
        shmdt(memory);
        return false;
    }
    segment_ = segment;
    memory_ = memory;
    bytes_ = bytes;
    return true;
}

void FieldPutsX::detach() {
    if (memory_ == nullptr) return;
    waitForServer();
    xcb_shm_detach(connection_, segment_);
    shmdt(memory_);
    memory_ = nullptr;
    bytes_ = 0;
}

FieldImage::Memory FieldPutsX::memory() {
    return [this](std::size_t bytes) -> uchar* {
        if (bytes > bytes_ && !attach(bytes)) return nullptr;
        return static_cast<uchar*>(memory_);
    };
}

void FieldPutsX::waitForServer() {
    // The reply to a request sent after the puts: by then the server has read the memory.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool FieldPutsX::put(const QImage& image, QPoint origin, const std::vector<QRect>& boxes,
                     const std::vector<QRect>& covered) {
    const QRect bounds(origin, image.size());
    sent_.clear();
    for (const QRect& box : gather(boxes, bounds)) {
        const QRect inside = box & bounds;
        if (inside.isEmpty()) continue;
        if (std::none_of(covered.begin(), covered.end(),
                         [&](const QRect& c) { return c.intersects(inside); })) {
            sent_.push_back(inside);
            continue;
        }
        QRegion rest(inside);
        for (const QRect& c : covered)
            rest -= c;
        for (const QRect& r : rest)
            sent_.push_back(r);
    }
    if (sent_.empty()) return true;
    for (const QRect& r : sent_) {
        xcb_shm_put_image(
            connection_, window_, gc_, static_cast<std::uint16_t>(image.width()),
            static_cast<std::uint16_t>(image.height()),
            static_cast<std::uint16_t>(r.x() - origin.x()),
            static_cast<std::uint16_t>(r.y() - origin.y()), static_cast<std::uint16_t>(r.width()),
            static_cast<std::uint16_t>(r.height()), static_cast<std::int16_t>(r.x()),
            static_cast<std::int16_t>(r.y()), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
    }
    xcb_flush(connection_);
    return true;
}

} // namespace skitter
