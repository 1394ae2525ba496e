// SPDX-License-Identifier: MIT
// What one frame costs with 320 balls flying: the frame painter alone into an image, and the
// window painting into its backing store on the platform it finds (offscreen unless told
// otherwise).
#include "app/start_up.h"
#include "paint/field_image.h"
#include "paint/field_puts_x.h"
#include "paint/frame_painter.h"
#include "paint/view_areas.h"
#include "window/game_window.h"
#include "window/window_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

using skitter::Frmskitter;
using skitter::GameWindow;
namespace view = skitter::view;

void waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Every ball flying across the field, as in the motion tick's benchmark.
void fillTheField(Frmskitter& g) {
    for (std::size_t b = 0; b < g.Imgpallo.size(); ++b) {
        g.Imgpallo[b] = {static_cast<float>(600 + 120 * (b % 100)),
                         static_cast<float>(1920 + 1200 * (b / 100)), true};
        g.balldir[b] = static_cast<int16_t>(1 + b % 8);
        g.launched[b] = 1;
    }
}

// The window in play, paused so that no timer of its own runs, with the field full.
GameWindow& windowInPlay() {
    static GameWindow* const window = [] {
        auto* w = new GameWindow;
        w->show();
        waitFor([w] { return w->windowHandle()->isExposed() && probe(*w).framesPainted() > 0; });
        probe(*w).startButton()->click();
        QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QApplication::sendEvent(probe(*w).keyPanel(), &f12);
        fillTheField(probe(*w).game());
        w->repaint();
        return w;
    }();
    return *window;
}

// The window's painting alone, into an image of the window's size, as a paint event would
// have it: clipped to the areas the frame repaints.
struct Canvas {
    QImage image{skitter::layout::client_width_px, skitter::layout::client_height_px,
                 QImage::Format_RGB32};
    skitter::FramePainter painter;

    void paint(const QRegion& region, const view::Snapshot& frame) {
        QPainter p(&image);
        p.setClipRegion(region);
        painter.paint(p, region, frame, 1);
    }
};

void fullFrame(benchmark::State& state) {
    Frmskitter g;
    g.Cmdstart_Click();
    fillTheField(g);
    const view::Snapshot frame = view::snapshotOf(g);
    Canvas canvas;
    const QRegion whole(view::rectOf(view::Area::whole));
    for (auto _ : state) {
        canvas.paint(whole, frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fullFrame);

// The frame a seek shows in a replay: the field full, the bar over it at a new time, all of the
// window repainted (a click on the timeline changes most of it).
void fullFrameWithTheBar(benchmark::State& state) {
    Frmskitter g;
    g.Cmdstart_Click();
    fillTheField(g);
    view::Snapshot frame = view::snapshotOf(g);
    frame.bar.shown = true;
    frame.bar.length = 6000;
    frame.bar.starts = {0, 2000, 4000};
    frame.bar.overs = {1900, 3900};
    Canvas canvas;
    const QRegion whole(view::rectOf(view::Area::whole));
    for (auto _ : state) {
        // Another time each frame: the bar is rendered afresh.
        frame.bar.at = (frame.bar.at + 7) % frame.bar.length;
        canvas.paint(whole, frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fullFrameWithTheBar);

// At the 1 ms pace about 16 motion ticks fall between two frames; the frame finds the field
// changed and repaints that area alone. Once a ball has hit the player the balls fly on, as
// the motion tick has them do when called after the end.
void partialFrame(benchmark::State& state) {
    Frmskitter g;
    g.Cmdstart_Click();
    fillTheField(g);
    Canvas canvas;
    view::Snapshot shown = view::snapshotOf(g);
    canvas.paint(view::rectOf(view::Area::whole), shown);
    for (auto _ : state) {
        state.PauseTiming();
        for (int t = 0; t < 16; ++t)
            g.Tmr3_Timer();
        state.ResumeTiming();
        view::Snapshot now = view::snapshotOf(g);
        canvas.paint(view::regionOf(view::changedAreas(shown, now)), now);
        shown = std::move(now);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(partialFrame);

// Writes more memory than the caches hold, as the rest of the machine does to them in the
// 16.7 ms between two frames.
void emptyTheCaches() {
    static std::vector<char> other(64 << 20);
    static char value = 0;
    std::fill(other.begin(), other.end(), ++value);
    benchmark::DoNotOptimize(other.data());
}

// The same 16 motion ticks as the window paints them now: into the field image that it keeps,
// erasing the old places and drawing the new. With cold = 1 the caches are emptied before each
// frame, as the running game finds them.
void fieldImageFrame(benchmark::State& state) {
    Frmskitter g;
    g.Cmdstart_Click();
    fillTheField(g);
    skitter::FramePainter painter;
    skitter::FieldImage field;
    field.follow(painter, view::snapshotOf(g), 1);
    std::size_t boxes = 0;
    const bool cold = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int t = 0; t < 16; ++t)
            g.Tmr3_Timer();
        if (cold) emptyTheCaches();
        state.ResumeTiming();
        boxes += field.follow(painter, view::snapshotOf(g), 1).size();
        benchmark::ClobberMemory();
    }
    state.counters["places"] =
        benchmark::Counter(static_cast<double>(boxes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(fieldImageFrame)->ArgName("cold")->Arg(0)->Arg(1);

// Choosing the X puts for a frame at full pace, as the pace probe plays it: 320 balls on 53
// rows of their own, each moved 16 pixels, its old and new places gathered into boxes.
void gatherFrame(benchmark::State& state) {
    std::vector<QRect> places;
    for (int b = 0; b < 320; ++b) {
        const QRect old(40 + (b * 151) % 860, 121 + 8 * (b % 53), 7, 7);
        places.push_back(old);
        places.push_back(old.translated(16, 0));
    }
    const QRect whole(32, 120, 905, 441);
    std::size_t boxes = 0;
    for (auto _ : state)
        boxes += skitter::FieldPutsX::gather(places, whole).size();
    state.counters["boxes"] =
        benchmark::Counter(static_cast<double>(boxes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(gatherFrame);

// The same frame through the window: its paint event into the backing store of the platform
// it finds, the copy to the screen included.
void windowFrame(benchmark::State& state) {
    GameWindow& w = windowInPlay();
    for (auto _ : state)
        w.repaint();
}
BENCHMARK(windowFrame);

// The parts of a frame that no drawing order can avoid, on an image of the window's size.
void fillFieldBlack(benchmark::State& state) {
    QImage image(skitter::layout::client_width_px, skitter::layout::client_height_px,
                 QImage::Format_RGB32);
    QPainter painter(&image);
    for (auto _ : state) {
        painter.fillRect(view::rectOf(view::Area::field), Qt::black);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fillFieldBlack);

void draw320Balls(benchmark::State& state) {
    QImage image(skitter::layout::client_width_px, skitter::layout::client_height_px,
                 QImage::Format_RGB32);
    QImage ball(7, 7, QImage::Format_RGB32);
    ball.fill(Qt::yellow);
    QPainter painter(&image);
    for (auto _ : state) {
        for (int b = 0; b < 320; ++b)
            painter.drawImage(QPoint(32 + 8 * (b % 100), 120 + 8 * (b / 100)), ball);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(draw320Balls);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    skitter::setUpPlatform(); // the game's own platform settings
    const QApplication app(argc, argv);
    skitter::awaitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
