// SPDX-License-Identifier: MIT
// The floor of a frame on X: a window of the game's size whose field, kept in shared memory,
// goes to the X server whole in one image put a frame, as the game's own puts do at full pace,
// while the boxes move in it. Not a test: it takes real time.
//
//   bare_field_x [--boxes N] [--seconds S] [--hz HZ]
//
// Set XSERVER_PID to have the X server's CPU measured too.

#include "bare_field.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const bare::Options o = bare::parse(argc, argv, "bare_field_x");
    xcb_connection_t* const c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "bare_field_x: no X display\n");
        return 1;
    }
    xcb_screen_t* const screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, bare::window_width,
                      bare::window_height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);

    const std::size_t bytes = std::size_t{bare::field_width} * bare::field_height * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        std::fprintf(stderr, "bare_field_x: no shared memory\n");
        return 1;
    }
    auto* const pixels = static_cast<std::uint32_t*>(shmat(id, nullptr, 0));
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    xcb_shm_attach(c, seg, static_cast<std::uint32_t>(id), 0);
    xcb_flush(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    shmctl(id, IPC_RMID, nullptr);
    std::fill_n(pixels, bytes / 4, 0xff000000U);

    bare::Boxes boxes(o.boxes);
    std::vector<bare::Box> old;
    bare::run(
        o, "bare field client, X (MIT-SHM), the whole field a frame", xcb_get_file_descriptor(c),
        [&] {
            old = boxes.now();
            boxes.step();
            bare::redraw(pixels, bare::field_width, boxes, old);
            xcb_shm_put_image(c, window, gc, bare::field_width, bare::field_height, 0, 0,
                              bare::field_width, bare::field_height, bare::field_x, bare::field_y,
                              screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, seg, 0);
            xcb_flush(c);
        },
        [&] {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c))
                std::free(e);
        });
    xcb_shm_detach(c, seg);
    xcb_disconnect(c);
    shmdt(pixels);
    return 0;
}
