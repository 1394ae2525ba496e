// SPDX-License-Identifier: MIT
// The clip encoder proper, in a module of its own (skitterblaster-clips.so): FFmpeg's libraries
// and the hundred libraries they bring are loaded only by --export, not by every start of the
// game (they took 20 MB and 25 ms of it, measured).
#include "app/clip_module.h"

#include "app/gif_palette.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace skitter {

// What ClipEncoder forwards to: the same operations, on FFmpeg.
class ClipCodec {
  public:
    ClipCodec(ClipFormat format, const std::string& path, int width, int height, int fps);
    ClipCodec(const ClipCodec&) = delete;
    ClipCodec& operator=(const ClipCodec&) = delete;
    ~ClipCodec();
    bool add(QImage frame);
    [[nodiscard]] QImage spare();
    std::string finish();

  private:
    struct Work;
    std::unique_ptr<Work> work_;
};

namespace {

// One owner for each of the library's resources.
struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// The muxer and the file it writes: the file is closed, whole or not, with the context.
struct FreeFormat {
    void operator()(AVFormatContext* f) const {
        if (f->pb != nullptr && (f->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
struct FreeDictionary {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

using Codec = std::unique_ptr<AVCodecContext, FreeCodec>;
using Frame = std::unique_ptr<AVFrame, FreeFrame>;
using Packet = std::unique_ptr<AVPacket, FreePacket>;
using Format = std::unique_ptr<AVFormatContext, FreeFormat>;

std::string errorText(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

// Throws unless `code` is a success.
void check(int code, const char* what) {
    if (code < 0) throw ClipError(std::string(what) + ": " + errorText(code));
}

struct Choice {
    const char* encoder;
    const char* muxer;
    AVPixelFormat pixels;
};

Choice choiceOf(ClipFormat format) {
    switch (format) {
    case ClipFormat::webm:
        return {"libvpx-vp9", "webm", AV_PIX_FMT_YUV420P};
    case ClipFormat::mp4:
        return {"libx264", "mp4", AV_PIX_FMT_YUV420P};
    case ClipFormat::gif:
        return {"gif", "gif", AV_PIX_FMT_PAL8};
    case ClipFormat::webp:
        return {"libwebp_anim", "webp", AV_PIX_FMT_RGB32};
    }
    return {"", "", AV_PIX_FMT_NONE};
}

// What each encoder is told: fast enough to stay ahead of the painting, sharp enough that the
// decoded frames keep the game's small sprites.
AVDictionary* optionsOf(ClipFormat format) {
    AVDictionary* d = nullptr;
    switch (format) {
    case ClipFormat::webm:
        av_dict_set(&d, "deadline", "realtime", 0);
        av_dict_set(&d, "cpu-used", "8", 0);
        av_dict_set(&d, "row-mt", "1", 0);
        av_dict_set(&d, "crf", "24", 0);
        av_dict_set(&d, "b", "0", 0);
        // Frames held back for look-ahead are memory: at scale 2 each is 3.5 MB.
        av_dict_set(&d, "lag-in-frames", "0", 0);
        break;
    case ClipFormat::mp4:
        av_dict_set(&d, "preset", "superfast", 0);
        av_dict_set(&d, "crf", "20", 0);
        // No look-ahead and no B-frames: frames held back are memory, and the game's picture
        // moves little from one frame to the next.
        av_dict_set(&d, "x264-params", "rc-lookahead=0:bframes=0", 0);
        break;
    case ClipFormat::gif:
        break;
    case ClipFormat::webp:
        av_dict_set(&d, "lossless", "1", 0);
        av_dict_set(&d, "compression_level", "0", 0);
        av_dict_set(&d, "quality", "0", 0);
        break;
    }
    return d;
}

// RGB to BT.601 YUV, studio range, in 8 bits: what every player decodes untagged video as.
constexpr int lumaOf(int r, int g, int b) {
    return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
}
constexpr int blueOf(int r, int g, int b) {
    return ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
}
constexpr int redOf(int r, int g, int b) {
    return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

// An RGB32 image of even size into a YUV 4:2:0 frame, each chroma sample the mean of its four
// pixels. Most of a frame is the black ground, which takes a shortcut.
void toYuv420(const QImage& image, AVFrame& frame) {
    constexpr auto black_luma = static_cast<std::uint8_t>(lumaOf(0, 0, 0));
    constexpr auto grey_chroma = static_cast<std::uint8_t>(blueOf(0, 0, 0));
    const int width = image.width();
    for (int y = 0; y + 1 < image.height(); y += 2) {
        const auto* top = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* bottom = reinterpret_cast<const QRgb*>(image.constScanLine(y + 1));
        std::uint8_t* luma_top = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        std::uint8_t* luma_bottom = luma_top + frame.linesize[0];
        std::uint8_t* u = frame.data[1] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[1];
        std::uint8_t* v = frame.data[2] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[2];
        for (int x = 0; x + 1 < width; x += 2) {
            const std::array<QRgb, 4> p{top[x], top[x + 1], bottom[x], bottom[x + 1]};
            if (((p[0] | p[1] | p[2] | p[3]) & 0xffffffU) == 0) {
                luma_top[x] = luma_top[x + 1] = luma_bottom[x] = luma_bottom[x + 1] = black_luma;
                u[x / 2] = v[x / 2] = grey_chroma;
                continue;
            }
            const std::array<std::uint8_t*, 4> lumas{luma_top + x, luma_top + x + 1,
                                                     luma_bottom + x, luma_bottom + x + 1};
            int r = 0;
            int g = 0;
            int b = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                *lumas[k] =
                    static_cast<std::uint8_t>(lumaOf(qRed(p[k]), qGreen(p[k]), qBlue(p[k])));
                r += qRed(p[k]);
                g += qGreen(p[k]);
                b += qBlue(p[k]);
            }
            r = (r + 2) >> 2;
            g = (g + 2) >> 2;
            b = (b + 2) >> 2;
            u[x / 2] = static_cast<std::uint8_t>(blueOf(r, g, b));
            v[x / 2] = static_cast<std::uint8_t>(redOf(r, g, b));
        }
    }
}

} // namespace

struct ClipCodec::Work {
    ClipFormat format;
    Format muxer;
    Codec codec;
    AVStream* stream = nullptr;
    bool yuv = false;
    Frame frame;
    Packet packet;
    std::unique_ptr<GifPalette> gif;
    std::int64_t next_pts = 0;
    // The header is written and the end not yet: the muxer holds what it keeps for the end.
    bool trailer_due = false;

    // Frames waiting for the encoding thread.
    static constexpr std::size_t queue_length = 1;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QImage> queue;
    std::vector<QImage> spares; // encoded, for the next frames to be painted into
    bool ending = false;
    bool failed = false;
    std::string error;
    std::jthread thread;

    void open(const std::string& path, int width, int height, int fps);
    void run();
    void encode(const QImage& image);
    // Sends `next` (nothing: the end) and writes the packets it gives.
    void drain(const AVFrame* next) const;
    void fail(std::string why);
};

void ClipCodec::Work::open(const std::string& path, int width, int height, int fps) {
    const Choice choice = choiceOf(format);
    AVFormatContext* raw_muxer = nullptr;
    check(avformat_alloc_output_context2(&raw_muxer, nullptr, choice.muxer, path.c_str()),
          "cannot start the container");
    muxer.reset(raw_muxer);
    const AVCodec* encoder = avcodec_find_encoder_by_name(choice.encoder);
    if (encoder == nullptr)
        throw ClipError(std::string("FFmpeg has no ") + choice.encoder + " encoder here");
    codec.reset(avcodec_alloc_context3(encoder));
    if (!codec) throw ClipError("no memory for the encoder");
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = choice.pixels;
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    if (choice.pixels == AV_PIX_FMT_YUV420P) {
        // The game's colours are sRGB; the matrix is the one toYuv420() uses.
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_SMPTE170M;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_IEC61966_2_1;
        codec->gop_size = 10 * fps;
    }
    // x264 holds frames in each of its frame threads: past the window's own size, two threads
    // keep the memory in bounds.
    if (format == ClipFormat::mp4 && width * height > 1'500'000) codec->thread_count = 2;
    if ((muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* raw_options = optionsOf(format);
    const int opened = avcodec_open2(codec.get(), encoder, &raw_options);
    std::unique_ptr<AVDictionary, FreeDictionary> options(raw_options);
    check(opened, "cannot open the encoder");

    stream = avformat_new_stream(muxer.get(), nullptr);
    if (stream == nullptr) throw ClipError("no memory for the stream");
    stream->time_base = codec->time_base;
    check(avcodec_parameters_from_context(stream->codecpar, codec.get()),
          "cannot describe the stream");
    check(avio_open(&muxer->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot write the file");
    AVDictionary* raw_header = nullptr;
    // Phones and chat apps start playing before the whole file has come.
    if (format == ClipFormat::mp4) av_dict_set(&raw_header, "movflags", "+faststart", 0);
    // An animated picture plays on and on, as a GIF does.
    if (format == ClipFormat::webp) av_dict_set(&raw_header, "loop", "0", 0);
    const int header = avformat_write_header(muxer.get(), &raw_header);
    std::unique_ptr<AVDictionary, FreeDictionary> header_options(raw_header);
    check(header, "cannot write the file's header");
    trailer_due = true;

    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!frame || !packet) throw ClipError("no memory for a frame");
    frame->format = choice.pixels;
    frame->width = width;
    frame->height = height;
    check(av_frame_get_buffer(frame.get(), 0), "no memory for a frame");
    yuv = choice.pixels == AV_PIX_FMT_YUV420P;
    if (format == ClipFormat::gif) gif = std::make_unique<GifPalette>();
    thread = std::jthread([this] { run(); });
}

void ClipCodec::Work::fail(std::string why) {
    const std::lock_guard lock(mutex);
    if (!failed) error = std::move(why);
    failed = true;
    queue.clear();
    changed.notify_all();
}

void ClipCodec::Work::run() {
    try {
        for (;;) {
            QImage image;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !queue.empty() || ending || failed; });
                if (failed) return;
                if (queue.empty()) break;
                image = std::move(queue.front());
                queue.pop_front();
                changed.notify_all();
            }
            encode(image);
            const std::lock_guard lock(mutex);
            if (spares.size() < queue_length + 1) spares.push_back(std::move(image));
        }
        drain(nullptr);
        trailer_due = false;
        check(av_write_trailer(muxer.get()), "cannot write the file's end");
        check(avio_closep(&muxer->pb), "cannot write the file");
    } catch (const ClipError& e) {
        fail(e.what());
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

void ClipCodec::Work::encode(const QImage& image) {
    check(av_frame_make_writable(frame.get()), "no memory for a frame");
    if (yuv) {
        toYuv420(image, *frame);
    } else if (gif) {
        gif->map(image, frame->data[0], frame->linesize[0]);
        std::memcpy(frame->data[1], gif->colours().data(), 256 * sizeof(std::uint32_t));
    } else {
        for (int y = 0; y < image.height(); ++y) {
            std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                        image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
        }
    }
    frame->pts = next_pts++;
    drain(frame.get());
}

void ClipCodec::Work::drain(const AVFrame* next) const {
    check(avcodec_send_frame(codec.get(), next), "the encoder failed");
    for (;;) {
        const int got = avcodec_receive_packet(codec.get(), packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        check(got, "the encoder failed");
        if (packet->duration == 0) packet->duration = 1;
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        check(av_interleaved_write_frame(muxer.get(), packet.get()), "cannot write the file");
    }
}

ClipCodec::ClipCodec(ClipFormat format, const std::string& path, int width, int height, int fps)
    : work_(std::make_unique<Work>()) {
    work_->format = format;
    av_log_set_level(AV_LOG_ERROR);
    work_->open(path, width, height, fps);
}

ClipCodec::~ClipCodec() {
    if (work_->thread.joinable()) {
        work_->fail("stopped");
        work_->thread.join();
    }
    // A clip that failed or was stopped never wrote its end, and the muxer still holds what it
    // keeps for it (the GIF muxer its last frame): written to the file that goes, the end lets
    // go of it.
    if (work_->trailer_due) av_write_trailer(work_->muxer.get());
}

bool ClipCodec::add(QImage frame) {
    std::unique_lock lock(work_->mutex);
    work_->changed.wait(
        lock, [this] { return work_->queue.size() < Work::queue_length || work_->failed; });
    if (work_->failed) return false;
    work_->queue.push_back(std::move(frame));
    work_->changed.notify_all();
    return true;
}

QImage ClipCodec::spare() {
    const std::lock_guard lock(work_->mutex);
    if (work_->spares.empty()) return {};
    QImage image = std::move(work_->spares.back());
    work_->spares.pop_back();
    return image;
}

std::string ClipCodec::finish() {
    {
        const std::lock_guard lock(work_->mutex);
        work_->ending = true;
        work_->changed.notify_all();
    }
    if (work_->thread.joinable()) work_->thread.join();
    const std::lock_guard lock(work_->mutex);
    return work_->failed ? work_->error : std::string();
}

namespace {

ClipCodec* openCodec(ClipFormat format, const std::string& path, int width, int height, int fps,
                     std::string& error) {
    try {
        return new ClipCodec(format, path, width, height, fps);
    } catch (const std::exception& failure) {
        error = failure.what();
        return nullptr;
    }
}

const ClipModule module{
    .open = openCodec,
    .close = [](ClipCodec* codec) { delete codec; },
    .add = [](ClipCodec* codec, QImage frame) { return codec->add(std::move(frame)); },
    .spare = [](ClipCodec* codec) { return codec->spare(); },
    .finish = [](ClipCodec* codec) { return codec->finish(); },
};

} // namespace

} // namespace skitter

const skitter::ClipModule* skitter_clip_module() {
    return &skitter::module;
}
