// SPDX-License-Identifier: MIT
// Clips of the kept recordings through the export path (makeClip, as --export runs it), against
// the offscreen window's own picture after a seek to the same time: the still pixel for pixel,
// the videos decoded back (libavformat), the GIF in the field, the WebP frame by frame (libwebp).
#include "app/clip_export.h"
#include "app/replay_session.h"
#include "app/window_picture.h"
#include "game/play_listener.h"
#include "paint/layout.h"
#include "paint/view_areas.h"
#include "replay/reader.h"
#include "window/game_window.h"
#include "window/window_probe.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <webp/demux.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <variant>
#include <vector>

#include <unistd.h>

namespace skitter {
namespace {

using namespace std::chrono_literals;
using Time = replay::Time;

const std::string kept = SKITTER_REPLAYS_DIR "/long_game_v2.rec";

replay::Recording keptGame() {
    auto read = replay::readFile(kept);
    if (!std::holds_alternative<replay::Recording>(read)) throw std::runtime_error("unreadable");
    return std::get<replay::Recording>(std::move(read));
}

// The scale the application runs at (QT_SCALE_FACTOR, set by ctest for the double density).
int appScale() {
    return static_cast<int>(std::lround(qApp->devicePixelRatio()));
}

class Clip : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("clip_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Makes a clip through the export path; the status it ends with.
    int make(const std::string& name, std::optional<ClipFormat> format, Time from, Time to = {},
             int fps = 60) {
        ClipPlan plan;
        plan.out = (dir / name).string();
        plan.format = format;
        plan.from = from;
        plan.to = to;
        plan.scale = appScale();
        plan.fps = fps;
        plan.force = true;
        const std::atomic<bool> never{false};
        return makeClip(recording, Frmskitter{}, plan, name, never);
    }

    QImage still(Time at) {
        EXPECT_EQ(make("still.png", std::nullopt, at), 0);
        return QImage(QString::fromStdString((dir / "still.png").string()))
            .convertToFormat(QImage::Format_RGB32);
    }

    // What the replay window shows after a seek to `at`.
    // The replay window's picture after a seek to `at`, as S saves it: the game without the
    // replay's bar, which a clip leaves out too.
    [[nodiscard]] QImage windowAt(Time at) const {
        const auto copy = dir / "seek.rec";
        std::filesystem::copy_file(kept, copy, std::filesystem::copy_options::overwrite_existing);
        GameWindow w(nullptr, [] { return Time{}; });
        ReplaySession session;
        EXPECT_FALSE(session.open(copy.string(), "test").has_value());
        session.attach(w, at);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.focusWidget() != nullptr ? w.focusWidget() : &w, Qt::Key_S);
        const std::filesystem::path saved = pictureName(copy.string(), at);
        QImage picture(QString::fromStdString(saved.string()));
        std::filesystem::remove(saved);
        return picture.convertToFormat(QImage::Format_RGB32);
    }

    std::filesystem::path dir;
    replay::Recording recording = keptGame();
};

// The title screen (the Start button and its focus), play, and the game over with New game.
class ClipStill : public Clip, public ::testing::WithParamInterface<Time> {};

TEST_P(ClipStill, IsTheWindowsPictureAfterASeek) {
    const QImage exported = still(GetParam());
    const QImage shown = windowAt(GetParam());
    ASSERT_EQ(exported.size(), shown.size());
    EXPECT_EQ(exported.size(),
              QSize(layout::client_width_px, layout::client_height_px) * appScale());
    EXPECT_TRUE(exported == shown);
}

INSTANTIATE_TEST_SUITE_P(Times, ClipStill,
                         ::testing::Values(Time{}, 30'500ms, 308'000ms, 351'900ms));

// The same at twice the density: its own ctest entry sets QT_SCALE_FACTOR=2.
class ClipAtDoubleDensity : public Clip {};

TEST_F(ClipAtDoubleDensity, StillIsTheWindowsPicture) {
    ASSERT_EQ(appScale(), 2);
    for (const Time at : {Time{}, Time(30'500ms)}) {
        const QImage exported = still(at);
        EXPECT_EQ(exported.width(), 2 * layout::client_width_px);
        EXPECT_TRUE(exported == windowAt(at));
    }
}

struct Decoded {
    int frames = 0;
    double seconds = 0; // the container's duration
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> yuv; // frame `keep`'s planes, 4:2:0
    QImage rgb;                                 // frame `keep`, when the decoder gives RGB
};

// Every frame of a clip through FFmpeg's decoders, keeping frame `keep`.
Decoded decode(const std::string& path, int keep) {
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return d;
    avformat_find_stream_info(format, nullptr);
    d.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    const AVCodecParameters* par = format->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto take = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            if (d.frames++ != keep) continue;
            d.width = frame->width;
            d.height = frame->height;
            if (frame->format == AV_PIX_FMT_YUV420P) {
                for (int p = 0; p < 3; ++p) {
                    const int w = p == 0 ? frame->width : (frame->width + 1) / 2;
                    const int h = p == 0 ? frame->height : (frame->height + 1) / 2;
                    std::vector<std::uint8_t>& plane = d.yuv.emplace_back();
                    for (int y = 0; y < h; ++y) {
                        const std::uint8_t* row = frame->data[p] + y * frame->linesize[p];
                        plane.insert(plane.end(), row, row + w);
                    }
                }
            } else if (frame->format == AV_PIX_FMT_RGB32) {
                d.rgb = QImage(frame->data[0], frame->width, frame->height, frame->linesize[0],
                               QImage::Format_ARGB32)
                            .convertToFormat(QImage::Format_RGB32);
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        take();
    }
    avcodec_send_packet(ctx, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return d;
}

// The picture as 4:2:0 BT.601 studio-range planes, padded to even with black: what the decoded
// video is compared with, so that the measure is the encoder's loss and not the format's.
std::vector<std::vector<std::uint8_t>> yuvOf(const QImage& image, int width, int height) {
    QImage padded(width, height, QImage::Format_RGB32);
    padded.fill(Qt::black);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(y)), image.width(),
                    reinterpret_cast<QRgb*>(padded.scanLine(y)));
    std::vector<std::vector<std::uint8_t>> planes(3);
    const auto y601 = [](double r, double g, double b) {
        return 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb p = padded.pixel(x, y);
            planes[0].push_back(
                static_cast<std::uint8_t>(std::lround(y601(qRed(p), qGreen(p), qBlue(p)))));
        }
    }
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            double r = 0;
            double g = 0;
            double b = 0;
            for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                const QRgb p = padded.pixel(x + d.x(), y + d.y());
                r += qRed(p) / 4.0;
                g += qGreen(p) / 4.0;
                b += qBlue(p) / 4.0;
            }
            planes[1].push_back(static_cast<std::uint8_t>(
                std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)));
            planes[2].push_back(static_cast<std::uint8_t>(
                std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)));
        }
    }
    return planes;
}

double psnr(const std::vector<std::vector<std::uint8_t>>& a,
            const std::vector<std::vector<std::uint8_t>>& b) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t p = 0; p < a.size() && p < b.size(); ++p) {
        for (std::size_t k = 0; k < a[p].size() && k < b[p].size(); ++k) {
            const double e = a[p][k] - b[p][k];
            sum += e * e;
        }
        count += a[p].size();
    }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

struct VideoCase {
    const char* name;
    ClipFormat format;
    int fps;
};

void PrintTo(const VideoCase& c, std::ostream* out) {
    *out << c.name << " at " << c.fps << " frames/s";
}

class ClipVideo : public Clip, public ::testing::WithParamInterface<VideoCase> {};

// Two seconds of play: as many frames as asked, as long as asked, and frame k the picture at
// from + k / fps.
TEST_P(ClipVideo, FramesAreThePicturesAtTheirTimes) {
    const VideoCase& c = GetParam();
    const Time from = 30s;
    ASSERT_EQ(make(c.name, c.format, from, from + 2s, c.fps), 0);
    const int k = c.fps * 3 / 4; // 0.75 s in: balls in flight
    const Decoded d = decode((dir / c.name).string(), k);
    EXPECT_EQ(d.frames, 2 * c.fps);
    EXPECT_NEAR(d.seconds, 2.0, 0.001);
    ASSERT_EQ(d.width % 2, 0);
    ASSERT_FALSE(d.yuv.empty());
    const QImage at = still(from + 750ms);
    EXPECT_GE(psnr(d.yuv, yuvOf(at, d.width, d.height)), 40.0);
    // And not the picture a frame later: the frame is the one of its time.
    const QImage later = still(from + 750ms + std::chrono::milliseconds(1000 / c.fps) * 3);
    EXPECT_GT(psnr(d.yuv, yuvOf(at, d.width, d.height)),
              psnr(d.yuv, yuvOf(later, d.width, d.height)));
}

INSTANTIATE_TEST_SUITE_P(Formats, ClipVideo,
                         ::testing::Values(VideoCase{"clip.webm", ClipFormat::webm, 60},
                                           VideoCase{"clip.mp4", ClipFormat::mp4, 60},
                                           VideoCase{"clip30.mp4", ClipFormat::mp4, 30}),
                         [](const auto& test) {
                             std::string name = test.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST_F(Clip, GifFramesArePixelEqualInTheField) {
    const Time from = 30s;
    ASSERT_EQ(make("clip.gif", ClipFormat::gif, from, from + 2s, 25), 0);
    const Decoded d = decode((dir / "clip.gif").string(), 10);
    EXPECT_EQ(d.frames, 50);
    EXPECT_NEAR(d.seconds, 2.0, 0.011);
    ASSERT_FALSE(d.rgb.isNull());
    const QImage at = still(from + 400ms);
    const QRect field(view::rectOf(view::Area::field).topLeft() * appScale(),
                      view::rectOf(view::Area::field).size() * appScale());
    EXPECT_TRUE(d.rgb.copy(field) == at.copy(field));
    // Outside the field, the captions' smoothed edges come as near as 256 colours allow.
    int worst = 0;
    for (int y = 0; y < at.height(); ++y) {
        for (int x = 0; x < at.width(); ++x) {
            const QRgb a = at.pixel(x, y);
            const QRgb b = d.rgb.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 64);
}

// libwebp folds a frame that equals the one before into that one's duration: the frame that
// shows a time is the one whose end comes after it.
TEST_F(Clip, WebpFramesArePixelEqual) {
    const Time from = 30s;
    ASSERT_EQ(make("clip.webp", ClipFormat::webp, from, from + 2s, 60), 0);
    std::ifstream in(dir / "clip.webp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_BGRA;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
        WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
    ASSERT_TRUE(decoder);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder.get(), &info));
    EXPECT_EQ(static_cast<int>(info.canvas_width), layout::client_width_px * appScale());
    const std::vector<int> checked{0, 45, 119}; // frames, at 60 a second
    std::size_t next = 0;
    int end_ms = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        uint8_t* pixels = nullptr;
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder.get(), &pixels, &end_ms));
        while (next < checked.size() && checked[next] * 1000 / 60 < end_ms) {
            const QImage frame = QImage(pixels, static_cast<int>(info.canvas_width),
                                        static_cast<int>(info.canvas_height), QImage::Format_ARGB32)
                                     .convertToFormat(QImage::Format_RGB32);
            const Time at = from + Time(checked[next] * 1'000'000'000LL / 60);
            EXPECT_TRUE(frame == still(at)) << "frame " << checked[next];
            ++next;
        }
    }
    EXPECT_EQ(next, checked.size());
    EXPECT_NEAR(end_ms, 2000, 17);
}

TEST(PictureName, BesideTheRecordingAtItsTimeToTheTenth) {
    struct Case {
        const char* recording;
        Time at;
        const char* name;
    };
    for (const Case& c : {Case{"run.rec", 83'456ms, "run-1:23.4.png"},
                          Case{"dir/run.rec.gz", 83'499ms, "dir/run-1:23.4.png"},
                          Case{"game", 3'723'050ms, "game-1:02:03.0.png"},
                          Case{"", 5s, "skitterblaster-0:05.0.png"}}) {
        EXPECT_EQ(pictureName(c.recording, c.at), c.name) << c.recording;
    }
}

class WindowPicture : public Clip {
  protected:
    static QImage load(const std::filesystem::path& path) {
        return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
    }
};

// S while watching: the picture the window shows, beside the recording, named by its time.
TEST_F(WindowPicture, SWhileWatchingSavesWhatTheWindowShows) {
    const auto copy = dir / "run.rec";
    std::filesystem::copy_file(kept, copy);
    GameWindow w(nullptr, [] { return Time{}; });
    ReplaySession session;
    ASSERT_FALSE(session.open(copy.string(), "test").has_value());
    session.attach(w, 30'500ms);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.focusWidget() != nullptr ? w.focusWidget() : &w, Qt::Key_S);
    const QImage saved = load(dir / "run-0:30.5.png");
    ASSERT_FALSE(saved.isNull());
    EXPECT_TRUE(saved == still(30'500ms));
    // The window shows its bar over the field meanwhile; the picture is the game's alone.
    EXPECT_FALSE(saved == w.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// Hears what reaches the game.
struct Heard : PlayListener {
    void delivered(const Input& input) override { inputs.push_back(input); }
    void secondTick(Time /*at*/, const Frmskitter& /*game*/) override {}
    void stalled(Time /*at*/, Time /*put_off*/) override {}
    void windowGoing(Time /*at*/, const Frmskitter& /*game*/) override {}
    std::vector<Input> inputs;
};

// F10 while playing: the window asks, the app names and saves it; the game never hears F10.
TEST_F(WindowPicture, F10WhilePlayingSavesItAndTheGameHearsNothing) {
    Time now = 7'250ms;
    GameWindow w(nullptr, [&now] { return now; });
    Heard heard;
    w.reportTo(&heard);
    const std::string beside = (dir / "game.rec").string();
    QObject::connect(&w, &GameWindow::pictureAsked, &w,
                     [&] { saveWindowPicture(w, beside, w.gameTime()); });
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(probe(w).startButton(), Qt::LeftButton);
    ASSERT_TRUE(w.game().Pic1.enabled);
    now += 1'300ms;
    const std::size_t before = heard.inputs.size();
    QTest::keyClick(w.focusWidget(), Qt::Key_F10);
    EXPECT_EQ(heard.inputs.size(), before);
    w.reportTo(nullptr);
    const QImage saved = load(dir / "game-0:01.3.png");
    ASSERT_FALSE(saved.isNull());
    EXPECT_TRUE(saved == w.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

} // namespace
} // namespace skitter
