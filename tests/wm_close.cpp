// SPDX-License-Identifier: MIT
// Asks a window to close as a window manager does when its close button is pressed: with a
// WM_DELETE_WINDOW client message. Usage: wm_close WINDOW-ID (on $DISPLAY).
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Asks the server for the atom of `name` and waits for the reply, so each call costs one round
// trip. The 0 lets the server create an atom that does not exist yet; XCB_ATOM_NONE therefore
// comes back only when no reply arrives.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    // Base 0 takes the id in hexadecimal or decimal alike: 0x20 and 32 name the same window.
    const auto window = static_cast<xcb_window_t>(std::stoul(argv[1], nullptr, 0));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so failure shows here and not as
    // a null pointer.
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "wm_close: cannot open the display\n");
        return 1;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // The data goes out as 32-bit words, which is why data32 is the member filled in below.
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window. Waiting for the check also makes sure that the server has handled the request before
    // the connection closes, and it brings back the error for a window id that does not exist.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char*>(&message)));
    const int status = error == nullptr ? 0 : 1;
    if (error != nullptr) std::fprintf(stderr, "wm_close: X error %d\n", error->error_code);
    std::free(error);
    xcb_disconnect(connection);
    return status;
}
