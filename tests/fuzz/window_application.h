// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class QApplication;

namespace skitter::fuzz {

// The QApplication of a window fuzzing process, on the offscreen platform whatever the
// environment says: the fuzzer must not need a display, nor open windows on one. It sees only
// the program's name, never the fuzzer's own options.
class WindowApplication {
  public:
    explicit WindowApplication(const char* program);
    ~WindowApplication();
    WindowApplication(const WindowApplication&) = delete;
    WindowApplication& operator=(const WindowApplication&) = delete;

  private:
    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<QApplication> app_;
};

} // namespace skitter::fuzz
