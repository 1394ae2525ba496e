// SPDX-License-Identifier: MIT
#include "app/start_up.h"

#include "app/session_bus.h"
#include "app/software_buffers.h"
#include "paint/text_pictures.h"

#include <QGuiApplication>

#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace skitter {

namespace {
// Joins on its own at exit, should nobody have waited for it.
std::jthread font_configuration;
bool fonts_as_drawn = false;

// Whether the X resources through which a desktop sets Qt's text rendering leave it as the
// pictures were drawn. Not on X: nothing to read.
bool renderingAsDrawn() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return true;
    xcb_connection_t* const connection = x11->connection();
    const xcb_screen_t* const screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) return false;
    xcb_get_property_reply_t* const reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                         1 << 16),
        nullptr);
    if (reply == nullptr) return false;
    const std::string_view resources(
        static_cast<const char*>(xcb_get_property_value(reply)),
        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    const bool plain = text_pictures::resourcesAsDrawn(resources);
    std::free(reply);
    return plain;
}
} // namespace

void setUpPlatform() {
    useNoSessionBusUnlessThereIsOne();
    keepBuffersInSoftware();
    if (font_configuration.joinable()) return;
    // Here, not on the thread: Qt's main thread is the one that reads it.
    text_pictures::readList();
    font_configuration = std::jthread([] {
        // The ending signals are the event thread's to take.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        // The opening screen's texts come drawn ahead where the fonts here are the ones they
        // were drawn from: then no font is loaded before the first frame.
        fonts_as_drawn = text_pictures::fontsAsDrawn();
        if (fonts_as_drawn) return;
        // Else reading fontconfig's configuration and caches takes a quarter of the time from
        // the start to the first frame (about 7 ms, measured), and Qt does it only at the first
        // font, after it has connected to the display: here both go at once. Qt's own call then
        // finds the configuration loaded. fontconfig alone: nothing of Qt's may run before the
        // application object exists.
        FcInit();
    });
}

void awaitFonts() {
    if (!font_configuration.joinable()) return;
    font_configuration.join();
    text_pictures::setAllowed(fonts_as_drawn && renderingAsDrawn());
}

} // namespace skitter
