// SPDX-License-Identifier: MIT
// The one file that reaches into Qt's platform layer: the window's wl_surface, the display and
// the compositor through Qt's native interface, the buffer scale and the frame margins through
// its platform window.
#include "paint/field_surface_wayland.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace skitter {

namespace {

// The boxes a buffer (or the compositor's copy) lacks: a few, or all of it.
struct Missing {
    bool whole = true;
    std::vector<QRect> boxes;

    void add(const std::vector<QRect>& more) {
        if (whole) return;
        if (boxes.size() + more.size() > FieldSurfaceWayland::stale_limit) {
            whole = true;
            boxes.clear();
            return;
        }
        boxes.insert(boxes.end(), more.begin(), more.end());
    }
    void clear() {
        whole = false;
        boxes.clear();
    }
};

template <std::size_t Bytes>
void copyRows(uchar* to, const uchar* from, int rows, std::size_t toStride,
              std::size_t fromStride) {
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to, from, Bytes);
        to += toStride;
        from += fromStride;
    }
}

struct Buffer {
    wl_buffer* buffer = nullptr;
    uchar* pixels = nullptr;
    bool busy = false; // the compositor holds it
    Missing stale;     // what changed since it was last filled
};

void released(void* data, wl_buffer* /*buffer*/) {
    static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener buffer_listener{released};

wl_surface* windowSurface(QPlatformNativeInterface& native, const QWindow& window) {
    // The native interface takes a non-const window but only reads it.
    return static_cast<wl_surface*>(
        native.nativeResourceForWindow("surface", const_cast<QWindow*>(&window)));
}

} // namespace

struct FieldSurfaceWayland::State {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* display_on_queue = nullptr;       // a wrapper: what it makes comes to our queue
    wl_compositor* compositor_on_queue = nullptr; // a wrapper of Qt's compositor
    wl_registry* registry = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    bool see_subcompositor = true;
    bool xrgb = false;
    bool argb = false;

    wl_surface* parent = nullptr; // Qt's: the window's
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    int scale = 1;
    QRect field; // device pixels of the window

    wl_shm_pool* pool = nullptr;
    void* memory = MAP_FAILED;
    std::size_t bytes = 0;
    std::array<Buffer, buffer_count> buffers;
    Buffer* attached = nullptr;
    Missing damage; // what the compositor's copy lacks, for the next commit
    bool mapped = false;
    bool synced = false;     // the subsurface's commits wait for the window's
    bool hide_asked = false; // a control over the field: unmapped with Qt's next paint of it

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        for (Buffer& b : buffers) {
            if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
        }
        if (pool != nullptr) wl_shm_pool_destroy(pool);
        if (memory != MAP_FAILED) munmap(memory, bytes);
        if (subsurface != nullptr) wl_subsurface_destroy(subsurface);
        if (surface != nullptr) wl_surface_destroy(surface);
        if (shm != nullptr) wl_shm_destroy(shm);
        if (subcompositor != nullptr) wl_subcompositor_destroy(subcompositor);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (compositor_on_queue != nullptr) wl_proxy_wrapper_destroy(compositor_on_queue);
        if (display_on_queue != nullptr) wl_proxy_wrapper_destroy(display_on_queue);
        if (display != nullptr) wl_display_flush(display);
        if (queue != nullptr) wl_event_queue_destroy(queue);
    }

    void copy(Buffer& b, const QImage& image) const {
        const auto stride = static_cast<std::size_t>(field.width()) * 4;
        const auto lineBytes = static_cast<std::size_t>(image.bytesPerLine());
        const uchar* const from = image.constBits();
        if (b.stale.whole) {
            for (int y = 0; y < field.height(); ++y)
                std::memcpy(b.pixels + static_cast<std::size_t>(y) * stride,
                            from + static_cast<std::size_t>(y) * lineBytes, stride);
        } else {
            for (const QRect& r : b.stale.boxes) {
                const auto x = static_cast<std::size_t>(r.x()) * 4;
                uchar* to = b.pixels + static_cast<std::size_t>(r.top()) * stride + x;
                const uchar* row = from + static_cast<std::size_t>(r.top()) * lineBytes + x;
                // Most boxes are a ball's, 7 or 14 pixels wide: rows of a size known here are
                // copied in place rather than by a call each.
                switch (r.width()) {
                case 7:
                    copyRows<7 * 4>(to, row, r.height(), stride, lineBytes);
                    break;
                case 14:
                    copyRows<14 * 4>(to, row, r.height(), stride, lineBytes);
                    break;
                default:
                    for (int y = 0; y < r.height(); ++y)
                        std::memcpy(to + static_cast<std::size_t>(y) * stride,
                                    row + static_cast<std::size_t>(y) * lineBytes,
                                    static_cast<std::size_t>(r.width()) * 4);
                }
            }
        }
        b.stale.clear();
    }

    // The boxes as bands of rows, each from its leftmost box to its rightmost: weston's pixman
    // renderer composites damage rectangle by rectangle, and 640 boxes of a ball each cost it
    // several times the whole field.
    [[nodiscard]] std::vector<QRect> bands(const std::vector<QRect>& boxes) const {
        const int band = damage_band_px * scale;
        const auto count = static_cast<std::size_t>((field.height() + band - 1) / band);
        std::vector<int> left(count, field.width());
        std::vector<int> right(count, -1);
        for (const QRect& r : boxes) {
            for (auto k = static_cast<std::size_t>(r.top() / band);
                 k <= static_cast<std::size_t>(r.bottom() / band); ++k) {
                left[k] = std::min(left[k], r.left());
                right[k] = std::max(right[k], r.right());
            }
        }
        std::vector<QRect> rects;
        for (std::size_t k = 0; k < count; ++k) {
            if (right[k] < left[k]) continue;
            const int top = static_cast<int>(k) * band;
            const QRect r(QPoint(left[k], top),
                          QPoint(right[k], std::min(top + band, field.height()) - 1));
            // A band like the one above it joins it.
            if (!rects.empty() && rects.back().left() == r.left() &&
                rects.back().right() == r.right() && rects.back().bottom() + 1 == r.top()) {
                rects.back().setBottom(r.bottom());
            } else {
                rects.push_back(r);
            }
        }
        return rects;
    }

    void damageAll() const {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >= 4) {
            wl_surface_damage_buffer(surface, 0, 0, field.width(), field.height());
        } else {
            wl_surface_damage(surface, 0, 0, field.width() / scale, field.height() / scale);
        }
    }

    void damageBoxes() const {
        if (damage.whole) {
            damageAll();
            return;
        }
        const bool inBuffer = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >= 4;
        for (const QRect& r : bands(damage.boxes)) {
            if (inBuffer) {
                wl_surface_damage_buffer(surface, r.x(), r.y(), r.width(), r.height());
            } else {
                // Surface units, rounded outwards.
                const int left = r.x() / scale;
                const int top = r.y() / scale;
                wl_surface_damage(surface, left, top, (r.right() / scale) - left + 1,
                                  (r.bottom() / scale) - top + 1);
            }
        }
    }

    // The registry's globals: the two this binds itself.
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* s = static_cast<State*>(data);
        if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 && s->see_subcompositor &&
            s->subcompositor == nullptr) {
            s->subcompositor = static_cast<wl_subcompositor*>(
                wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && s->shm == nullptr) {
            s->shm = static_cast<wl_shm*>(
                wl_registry_bind(registry, name, &wl_shm_interface, std::min(version, 1U)));
        }
    }
    static void globalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
    static void format(void* data, wl_shm* /*shm*/, std::uint32_t code) {
        auto* s = static_cast<State*>(data);
        if (code == WL_SHM_FORMAT_XRGB8888) s->xrgb = true;
        if (code == WL_SHM_FORMAT_ARGB8888) s->argb = true;
    }
    static constexpr wl_registry_listener registry_listener{global, globalRemove};
    static constexpr wl_shm_listener shm_listener{format};
};

std::unique_ptr<FieldSurfaceWayland>
FieldSurfaceWayland::forWindow(const QWindow& window, QRect field, std::string& why, SetUp setUp) {
    why.clear();
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
    QPlatformNativeInterface* const native = QGuiApplication::platformNativeInterface();
    const QPlatformWindow* const platform = window.handle();
    if (native == nullptr || platform == nullptr) {
        why = "the window has no Wayland surface";
        return nullptr;
    }
    auto* const display =
        static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* const compositor =
        static_cast<wl_compositor*>(native->nativeResourceForIntegration("compositor"));
    wl_surface* const parent = windowSurface(*native, window);
    if (display == nullptr || compositor == nullptr || parent == nullptr) {
        why = "the window has no Wayland surface";
        return nullptr;
    }
    // The field's buffers are whole device pixels of the window at a whole buffer scale, and
    // the subsurface sits on whole surface units.
    const qreal dpr = window.devicePixelRatio();
    const int scale = static_cast<int>(std::lround(platform->devicePixelRatio()));
    if (dpr != std::floor(dpr) || scale < 1 || platform->devicePixelRatio() != scale) {
        why = "the device-pixel ratio " + QString::number(dpr).toStdString() +
              " is not a whole number";
        return nullptr;
    }
    if (field.width() % scale != 0 || field.height() % scale != 0 || field.x() % scale != 0 ||
        field.y() % scale != 0) {
        why =
            "the field's device pixels do not divide by the buffer scale " + std::to_string(scale);
        return nullptr;
    }

    auto s = std::make_unique<State>();
    s->see_subcompositor = setUp.see_subcompositor;
    s->display = display;
    s->parent = parent;
    s->scale = scale;
    s->field = field;
    // Our objects on a queue of our own: Qt's threads never dispatch them, nor we Qt's.
    s->queue = wl_display_create_queue(display);
    s->display_on_queue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    s->compositor_on_queue = static_cast<wl_compositor*>(wl_proxy_create_wrapper(compositor));
    if (s->queue == nullptr || s->display_on_queue == nullptr ||
        s->compositor_on_queue == nullptr) {
        why = "no memory for a Wayland event queue";
        return nullptr;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(s->display_on_queue), s->queue);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(s->compositor_on_queue), s->queue);
    s->registry = wl_display_get_registry(s->display_on_queue);
    wl_registry_add_listener(s->registry, &State::registry_listener, s.get());
    // The globals, then the formats of wl_shm.
    if (wl_display_roundtrip_queue(display, s->queue) < 0) {
        why = "the compositor did not answer";
        return nullptr;
    }
    if (s->subcompositor == nullptr) {
        why = "the compositor has no wl_subcompositor";
        return nullptr;
    }
    if (s->shm == nullptr) {
        why = "the compositor has no wl_shm";
        return nullptr;
    }
    wl_shm_add_listener(s->shm, &State::shm_listener, s.get());
    if (wl_display_roundtrip_queue(display, s->queue) < 0) {
        why = "the compositor did not answer";
        return nullptr;
    }
    if (!s->xrgb && !s->argb) {
        why = "the compositor's wl_shm takes neither XRGB8888 nor ARGB8888";
        return nullptr;
    }

    const auto stride = static_cast<std::size_t>(field.width()) * 4;
    const std::size_t one = stride * static_cast<std::size_t>(field.height());
    s->bytes = one * s->buffers.size();
    const int fd = memfd_create("skitterblaster-field", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(s->bytes)) != 0) {
        why = std::string("no shared memory for the field's buffers: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    s->memory = mmap(nullptr, s->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (s->memory == MAP_FAILED) {
        why = std::string("no shared memory for the field's buffers: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    s->pool = wl_shm_create_pool(s->shm, fd, static_cast<std::int32_t>(s->bytes));
    close(fd);
    const std::uint32_t code = s->xrgb ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888;
    for (std::size_t k = 0; k < s->buffers.size(); ++k) {
        Buffer& b = s->buffers[k];
        b.pixels = static_cast<uchar*>(s->memory) + k * one;
        b.buffer =
            wl_shm_pool_create_buffer(s->pool, static_cast<std::int32_t>(k * one), field.width(),
                                      field.height(), static_cast<std::int32_t>(stride), code);
        wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    }

    s->surface = wl_compositor_create_surface(s->compositor_on_queue);
    s->subsurface = wl_subcompositor_get_subsurface(s->subcompositor, s->surface, parent);
    wl_subsurface_set_desync(s->subsurface);
    wl_subsurface_place_above(s->subsurface, parent);
    // Surface units of the window's surface, which begins at its decorations' edge.
    const QMargins margins = platform->frameMargins();
    wl_subsurface_set_position(s->subsurface, margins.left() + field.x() / scale,
                               margins.top() + field.y() / scale);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s->surface)) >= 3)
        wl_surface_set_buffer_scale(s->surface, scale);
    // Every click and wheel turn on the field goes through to the window.
    wl_region* const nowhere = wl_compositor_create_region(s->compositor_on_queue);
    wl_surface_set_input_region(s->surface, nowhere);
    wl_region_destroy(nowhere);
    // Opaque, so that the compositor draws nothing of the window beneath it.
    wl_region* const all = wl_compositor_create_region(s->compositor_on_queue);
    wl_region_add(all, 0, 0, field.width() / scale, field.height() / scale);
    wl_surface_set_opaque_region(s->surface, all);
    wl_region_destroy(all);
    wl_surface_commit(s->surface);
    wl_display_flush(display);
    return std::unique_ptr<FieldSurfaceWayland>(new FieldSurfaceWayland(std::move(s)));
}

FieldSurfaceWayland::FieldSurfaceWayland(std::unique_ptr<State> state) : s_(std::move(state)) {}

FieldSurfaceWayland::~FieldSurfaceWayland() = default;

bool FieldSurfaceWayland::fits(const QWindow& window, QRect field) const {
    QPlatformNativeInterface* const native = QGuiApplication::platformNativeInterface();
    const QPlatformWindow* const platform = window.handle();
    return native != nullptr && platform != nullptr && field == s_->field &&
           platform->devicePixelRatio() == s_->scale &&
           windowSurface(*native, window) == s_->parent;
}

bool FieldSurfaceWayland::holds(const QImage& image) const {
    return image.size() == s_->field.size() && image.format() == QImage::Format_RGB32;
}

bool FieldSurfaceWayland::put(const QImage& image, QPoint origin, const std::vector<QRect>& boxes,
                              const std::vector<QRect>& covered) {
    State& s = *s_;
    // Buffer releases, read from the socket by Qt's thread.
    wl_display_dispatch_queue_pending(s.display, s.queue);
    std::vector<QRect> inImage;
    inImage.reserve(boxes.size());
    const QRect bounds(QPoint(0, 0), s.field.size());
    for (const QRect& box : boxes) {
        const QRect r = box.translated(-origin) & bounds;
        if (!r.isEmpty()) inImage.push_back(r);
    }
    for (Buffer& b : s.buffers)
        b.stale.add(inImage);
    s.damage.add(inImage);
    const bool under = std::any_of(covered.begin(), covered.end(),
                                   [&](const QRect& c) { return c.intersects(s.field); });
    if (under || !holds(image)) {
        // Hidden with Qt's next paint of the field, which shows the control over it.
        if (s.mapped) s.hide_asked = true;
        return false;
    }
    s.hide_asked = false;
    if (!s.mapped) s.damage.whole = true;
    if (!s.damage.whole && s.damage.boxes.empty()) return true;
    auto* spare =
        std::find_if(s.buffers.begin(), s.buffers.end(), [](const Buffer& b) { return !b.busy; });
    // None free: the one shown takes the changes in place.
    if (spare == s.buffers.end()) spare = s.attached != nullptr ? s.attached : s.buffers.data();
    s.copy(*spare, image);
    if (s.synced) {
        wl_subsurface_set_desync(s.subsurface);
        s.synced = false;
    }
    wl_surface_attach(s.surface, spare->buffer, 0, 0);
    s.damageBoxes();
    wl_surface_commit(s.surface);
    wl_display_flush(s.display);
    spare->busy = true;
    s.attached = &*spare;
    s.damage.clear();
    s.mapped = true;
    return true;
}

void FieldSurfaceWayland::paintedByQt() {
    State& s = *s_;
    if (!s.hide_asked || !s.mapped) return;
    // Synchronised, the unmapping waits for the window's commit of Qt's paint: the screen goes
    // from the subsurface's field to Qt's in one step.
    if (!s.synced) {
        wl_subsurface_set_sync(s.subsurface);
        s.synced = true;
    }
    wl_surface_attach(s.surface, nullptr, 0, 0);
    wl_surface_commit(s.surface);
    wl_display_flush(s.display);
    s.mapped = false;
    s.hide_asked = false;
    s.attached = nullptr;
}

bool FieldSurfaceWayland::behind() const {
    return s_->mapped && (s_->damage.whole || !s_->damage.boxes.empty());
}

bool FieldSurfaceWayland::mapped() const {
    return s_->mapped;
}

QImage FieldSurfaceWayland::shown() const {
    if (s_->attached == nullptr) return {};
    return QImage(s_->attached->pixels, s_->field.width(), s_->field.height(),
                  static_cast<qsizetype>(s_->field.width()) * 4, QImage::Format_RGB32)
        .copy();
}

} // namespace skitter
