// SPDX-License-Identifier: MIT
#include "app/clip_encoder.h"

#include "app/clip_module.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace skitter {

namespace {

// Finds the encoding module once for the process and passes each ClipEncoder call on to it.
// theModule() gives the module's table of functions, or throws when there is none; the constructor
// opens a codec through it, and the other methods hand that codec back to the same table until the
// destructor closes it.
const char* const module_name = "skitterblaster-clips.so";

// Beside the program (the build tree), then the library folder of an installed one.
const ClipModule* loadModule(std::string& error) {
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::filesystem::path folder = failed ? std::filesystem::path() : program.parent_path();
    const std::array places{folder / module_name,
                            (folder / SKITTER_CLIPS_FROM_BINDIR / module_name).lexically_normal()};
    for (const auto& place : places) {
        // Only a file that is not found sends the search on; one that is there but cannot be used
        // ends it with its own error.
        if (!std::filesystem::exists(place, failed)) continue;
        // Kept for the rest of the program: the encoder's threads run its code.
        void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error = std::string("cannot load the clip encoder: ") + ::dlerror();
            return nullptr;
        }
        using Entry = const ClipModule* (*)();
        // dlsym gives an object pointer; POSIX guarantees that it converts to a function's.
        auto* const entry = reinterpret_cast<Entry>(::dlsym(handle, "skitter_clip_module"));
        if (entry == nullptr) {
            error = place.string() + " is no clip encoder of this program";
            return nullptr;
        }
        return entry();
    }
    error = std::string("the clip encoder ") + module_name + " is missing (looked in " +
            places[0].parent_path().string() + " and " + places[1].parent_path().string() + ")";
    return nullptr;
}

const ClipModule& theModule() {
    // The search runs once even if several threads ask; a failure is kept too, so later encoders
    // throw the same error without a new search.
    static std::once_flag once;
    static const ClipModule* module = nullptr;
    static std::string error;
    std::call_once(once, [] {
        // The entry point's address is null when the module was not linked into the program; only
        // then is the disk searched.
        module = skitter_clip_module != nullptr ? skitter_clip_module() : loadModule(error);
    });
    if (module == nullptr) throw ClipError(error);
    return *module;
}

} // namespace

ClipEncoder::ClipEncoder(ClipFormat format, const std::string& path, int width, int height, int fps)
    : module_(&theModule()) {
    std::string error;
    codec_ = module_->open(format, path, width, height, fps, error);
    // The destructor does not run when the constructor throws, so close() is never given this null
    // codec.
    if (codec_ == nullptr) throw ClipError(error);
}

ClipEncoder::~ClipEncoder() {
    module_->close(codec_);
}

bool ClipEncoder::add(QImage frame) {
    return module_->add(codec_, std::move(frame));
}

QImage ClipEncoder::spare() {
    return module_->spare(codec_);
}

std::string ClipEncoder::finish() {
    return module_->finish(codec_);
}

} // namespace skitter
