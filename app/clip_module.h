// SPDX-License-Identifier: MIT
#pragma once

#include "app/clip_encoder.h"

#include <QImage>

#include <string>

namespace skitter {

class ClipCodec;

// The entry of the clip module: ClipEncoder's operations on an encoder of the module's own.
struct ClipModule {
    // Null, with `error` set, when the clip cannot be opened.
    ClipCodec* (*open)(ClipFormat format, const std::string& path, int width, int height, int fps,
                       std::string& error);
    void (*close)(ClipCodec* codec);
    bool (*add)(ClipCodec* codec, QImage frame);
    QImage (*spare)(ClipCodec* codec);
    std::string (*finish)(ClipCodec* codec);
};

} // namespace skitter

// The module's one exported name. Weak: ClipEncoder calls it where the encoder is linked into the
// program (the tests, the clip probe), and loads the module where it is not.
extern "C" __attribute__((weak, visibility("default"))) const skitter::ClipModule*
skitter_clip_module();
