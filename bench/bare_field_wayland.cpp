// SPDX-License-Identifier: MIT
// The floor of a frame on Wayland: a window of the game's size with three shared-memory
// buffers of its own; a frame brings a free one up to date (the boxes it showed erased, the
// boxes drawn where they are now) and commits it with the whole field as damage, or with
// --damage-boxes each box it changed. Not a test: it takes real time.
//
//   bare_field_wayland [--boxes N] [--seconds S] [--hz HZ] [--damage-boxes]
//
// Set XSERVER_PID to the compositor's process to have its CPU measured too.

#include "bare_field.h"

#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The buffers take turns, so each may hold a different past frame. Each therefore keeps its own
// list of boxes, in field coordinates, for the next drawing into it to erase.
struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    // Set when the buffer is committed and cleared by release(); in between the compositor may be
    // reading the pixels, and they must not be drawn into.
    bool busy = false;
    std::vector<bare::Box> shown; // the boxes drawn in it
};

// Filled in by the listeners while main() dispatches events. A pointer still null after the first
// roundtrip means that the compositor does not offer that interface.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm_base = nullptr;
    bool configured = false;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto* client = static_cast<Client*>(data);
    // Version 4 is the first whose surfaces have wl_surface_damage_buffer, which the frames use.
    // An older compositor leaves the pointer null, and main() gives up with a message.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
        client->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        client->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        client->wm_base =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener{global, globalRemove};

// A compositor may take a client that does not answer for a hung one.
void ping(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wm_base_listener{ping};

void configure(void* data, xdg_surface* surface, std::uint32_t serial) {
    // A configure must be acknowledged before the commit that answers it, and no buffer may be
    // attached before the first one; main() waits for the flag.
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener surface_listener{configure};

// The size offered is ignored, as the buffers have one fixed size, and a request to close does not
// end the run: its time does.
void toplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void toplevelClose(void*, xdg_toplevel*) {}
void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevel_listener{toplevelConfigure, toplevelClose, toplevelBounds,
                                              toplevelCapabilities};

void release(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener buffer_listener{release};

} // namespace

int main(int argc, char** argv) {
    const bare::Options o = bare::parse(argc, argv, "bare_field_wayland");
    wl_display* const display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bare_field_wayland: no Wayland display\n");
        return 1;
    }
    Client client;
    wl_registry* const registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &client);
    // Returns once the compositor has answered everything sent so far, so global() has by then
    // seen each interface on offer.
    wl_display_roundtrip(display);
    if (client.compositor == nullptr || client.shm == nullptr || client.wm_base == nullptr) {
        std::fprintf(stderr, "bare_field_wayland: the compositor lacks wl_compositor 4, wl_shm "
                             "or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(client.wm_base, &wm_base_listener, nullptr);
    wl_surface* const surface = wl_compositor_create_surface(client.compositor);
    xdg_surface* const xdg = xdg_wm_base_get_xdg_surface(client.wm_base, surface);
    xdg_surface_add_listener(xdg, &surface_listener, &client);
    xdg_toplevel* const toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, nullptr);
    xdg_toplevel_set_title(toplevel, "bare field");
    // This commit carries no buffer: it asks for the first configure, which the loop below waits
    // for. A failed connection ends the wait too.
    wl_surface_commit(surface);
    while (!client.configured && wl_display_dispatch(display) >= 0) {
    }

    // Four bytes a pixel: 3876 a row and 2360484 a buffer, so the three take 7081452 bytes of one
    // mapping.
    constexpr int stride = bare::window_width * 4;
    constexpr std::size_t bytes = std::size_t{stride} * bare::window_height;
    // The listeners are given the addresses of these elements, so the array must stay in place as
    // long as events are dispatched.
    std::array<Buffer, 3> buffers;
    const int fd = memfd_create("bare-field", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes * buffers.size())) != 0) return 1;
    // Shared, so that the compositor, which gets the same descriptor with the pool, sees what is
    // drawn here without a copy being sent.
    void* const memory =
        mmap(nullptr, bytes * buffers.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) return 1;
    wl_shm_pool* const pool =
        wl_shm_create_pool(client.shm, fd, static_cast<std::int32_t>(bytes * buffers.size()));
    for (std::size_t k = 0; k < buffers.size(); ++k) {
        Buffer& b = buffers[k];
        // Counted in pixels here but in bytes for the pool below: the second buffer starts at
        // pixel 590121, which is byte 2360484.
        b.pixels = static_cast<std::uint32_t*>(memory) + k * bytes / 4;
        // The whole window is painted once. Later frames touch the field alone, so the margin
        // around it keeps this black.
        std::fill_n(b.pixels, bytes / 4, 0xff000000U);
        b.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(k * bytes),
                                             bare::window_width, bare::window_height, stride,
                                             WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    }

    bare::Boxes boxes(o.boxes);
    long skipped = 0;
    // Boxes are placed from the field's corner, damage from the buffer's, hence the offset.
    const auto damage = [surface](const bare::Box& b) {
        wl_surface_damage_buffer(surface, bare::field_x + b.x, bare::field_y + b.y, bare::box_px,
                                 bare::box_px);
    };
    bare::run(
        o,
        o.damage_boxes ? "bare field client, Wayland (wl_shm), each box as damage"
                       : "bare field client, Wayland (wl_shm), the whole field as damage",
        wl_display_get_fd(display),
        [&] {
            // The boxes move even when no buffer is free, so their pace does not depend on the
            // compositor. run() counts such a frame all the same, which is why the skipped ones
            // are reported apart.
            boxes.step();
            const auto free = std::find_if(buffers.begin(), buffers.end(),
                                           [](const Buffer& b) { return !b.busy; });
            if (free == buffers.end()) {
                ++skipped;
                wl_display_flush(display);
                return;
            }
            // The field's corner is 120 rows of 969 pixels and 32 more into the buffer, pixel
            // 116312. The stride stays the window's, not the field's.
            std::uint32_t* const field =
                free->pixels + bare::field_y * bare::window_width + bare::field_x;
            // What is erased is what this buffer last showed, which may be several frames old, not
            // the boxes of the frame before.
            bare::redraw(field, bare::window_width, boxes, free->shown);
            // Attach and damage only gather state; the commit applies them together.
            wl_surface_attach(surface, free->buffer, 0, 0);
            if (o.damage_boxes) {
                for (const bare::Box& b : free->shown)
                    damage(b);
                for (const bare::Box& b : boxes.now())
                    damage(b);
            } else {
                wl_surface_damage_buffer(surface, bare::field_x, bare::field_y, bare::field_width,
                                         bare::field_height);
            }
            wl_surface_commit(surface);
            // Only now, after the drawing and the damage have used the old list. Releases are
            // handled in the idle function below, so none can arrive between the commit and the
            // setting of busy.
            free->shown = boxes.now();
            free->busy = true;
            // Requests wait in the client's own buffer until flushed, and run() goes to sleep in
            // poll next.
            wl_display_flush(display);
        },
        [&] { wl_display_dispatch(display); });
    // One more row for the table that run() has just printed.
    std::printf("| frames with no free buffer | %ld |\n", skipped);
    wl_display_disconnect(display);
    return 0;
}
