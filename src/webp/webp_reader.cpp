#include "webp/webp_reader.h"

#include "messages/failures.h"
#include "platform/owned.h"
#include "webp/webp_codec.h"
#include "webp/webp_errors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include <webp/decode.h>
#include <webp/demux.h>

namespace fv {

namespace {

using Demuxer = Owned<WebPDemuxer, WebPDemuxDelete>;
using IncrementalDecoder = Owned<WebPIDecoder, WebPIDelete>;
using AnimationDecoder = Owned<WebPAnimDecoder, WebPAnimDecoderDelete>;

// A decoder configuration and the output buffer libwebp allocates in it.
class DecoderConfig {
public:
    DecoderConfig()
    {
        if (!WebPInitDecoderConfig(&config_))
            throw Error(WebpFailure::unsupported_feature);
    }
    ~DecoderConfig() { WebPFreeDecBuffer(&config_.output); }
    DecoderConfig(const DecoderConfig&) = delete;
    DecoderConfig& operator=(const DecoderConfig&) = delete;
    WebPDecoderConfig* get() noexcept { return &config_; }

private:
    WebPDecoderConfig config_;
};

// Bytes handed to the incremental decoder at a time: the rows they complete
// go on to the stretch while they are still in the cache.
constexpr std::size_t feed_step = std::size_t{1} << 16;

bool has_webp_signature(std::span<const std::uint8_t> file)
{
    return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
           std::memcmp(file.data() + 8, "WEBP", 4) == 0;
}

WebpFailure failure_of(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED: return WebpFailure::cut_off;
    case VP8_STATUS_OUT_OF_MEMORY: return WebpFailure::out_of_memory;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return WebpFailure::unsupported_feature;
    default: return WebpFailure::damaged;
    }
}

std::vector<std::uint8_t> chunk_of(const WebPDemuxer* demuxer, const char fourcc[4])
{
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demuxer, fourcc, 1, &chunk))
        return {};
    std::vector<std::uint8_t> bytes(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return bytes;
}

// The TIFF data of an EXIF chunk; some writers put JPEG's "Exif\0\0" before it.
std::vector<std::uint8_t> tiff_of(std::vector<std::uint8_t> exif)
{
    constexpr std::string_view jpeg_prefix("Exif\0\0", 6);
    if (exif.size() >= jpeg_prefix.size() && std::equal(jpeg_prefix.begin(), jpeg_prefix.end(), exif.begin()))
        exif.erase(exif.begin(), exif.begin() + jpeg_prefix.size());
    return exif;
}

PhotoMetadata metadata_of(const WebPDemuxer* demuxer)
{
    PhotoMetadata metadata;
    metadata.icc_profile = chunk_of(demuxer, "ICCP");
    metadata.exif = tiff_of(chunk_of(demuxer, "EXIF"));
    const std::vector<std::uint8_t> xmp = chunk_of(demuxer, "XMP ");
    metadata.xmp.assign(xmp.begin(), xmp.end());
    return metadata;
}

// The features of the first frame's bitstream (its VP8 or VP8L header, read
// without decoding).
WebPBitstreamFeatures frame_features(const WebPDemuxer* demuxer, int number)
{
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer, number, &frame))
        throw Error(WebpFailure::cut_off);
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features);
    WebPDemuxReleaseIterator(&frame);
    if (status != VP8_STATUS_OK)
        throw Error(failure_of(status));
    return features;
}

WebPBitstreamFeatures first_frame_features(const WebPDemuxer* demuxer) { return frame_features(demuxer, 1); }

// What the frames of an animation tell from their bitstream headers alone.
struct FrameSurvey {
    bool lossless = true;  // every frame
    // The most a frame's decoding holds beside the canvas: a lossless
    // frame's ARGB with libwebp's cache rows, or a lossy frame's alpha plane.
    std::int64_t buffer_pixels = 0;
};

FrameSurvey survey_frames(const WebPDemuxer* demuxer, int count)
{
    FrameSurvey survey;
    for (int number = 1; number <= count; ++number) {
        const WebPBitstreamFeatures features = frame_features(demuxer, number);
        // Frame sides are at most 16383.
        const std::int64_t pixels = std::int64_t{features.width} * features.height;
        survey.lossless = survey.lossless && features.format == 2;
        if (features.format == 2)
            survey.buffer_pixels = std::max(survey.buffer_pixels, pixels + std::int64_t{features.width} * 16);
        else if (features.has_alpha)
            survey.buffer_pixels = std::max(survey.buffer_pixels, (pixels + 3) / 4);
    }
    return survey;
}

// White rows for what a cut file leaves out.
void white_rows(std::int32_t from, const ImageHeader& header, RowSink& rows) noexcept
{
    const std::size_t bytes = static_cast<std::size_t>(header.width) * channels(header.layout);
    for (std::int32_t y = from; y < header.height; ++y) {
        std::uint8_t* row = rows.next_row();
        std::memset(row, 255, bytes);
        rows.add_row(row);
    }
}

struct Decoded {
    std::int32_t rows = 0;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
};

// Feeds a bitstream (a still file, or a frame's chunks) to libwebp's
// incremental decoder in steps and hands each row it completes to row(), top
// first. end() is told how it went while the decoder's rows are still there:
// a sink may hold on to the last row it was handed until reading ends.
template <class RowFunction, class EndFunction>
Decoded decode_rows(std::span<const std::uint8_t> bitstream, WEBP_CSP_MODE mode, std::int32_t width,
                    std::int32_t height, RowFunction&& row, EndFunction&& end)
{
    // The decoder writes into the configuration's buffer, which outlives it.
    DecoderConfig config;
    config.get()->output.colorspace = mode;
    const IncrementalDecoder decoder(WebPIDecode(nullptr, 0, config.get()));
    if (!decoder)
        throw Error(WebpFailure::out_of_memory);

    Decoded decoded;
    for (std::size_t fed = 0; fed < bitstream.size() && decoded.status == VP8_STATUS_SUSPENDED;) {
        fed = std::min(bitstream.size(), fed + feed_step);
        decoded.status = WebPIUpdate(decoder.get(), bitstream.data(), fed);
        int last_row = 0, decoded_width = 0, decoded_height = 0, stride = 0;
        const std::uint8_t* pixels = WebPIDecGetRGB(decoder.get(), &last_row, &decoded_width, &decoded_height, &stride);
        if (pixels == nullptr)
            continue;
        if (decoded_width != width || decoded_height != height || last_row > height)
            throw Error(WebpFailure::damaged);
        for (; decoded.rows < last_row; ++decoded.rows)
            row(pixels + static_cast<std::ptrdiff_t>(decoded.rows) * stride);
    }
    end(decoded);
    return decoded;
}

// The first frame of an animation where a viewer starts it: on a canvas that
// is transparent wherever the frame does not reach, one row at a time.
class CanvasRows {
public:
    CanvasRows(std::int32_t canvas_width, std::int32_t x_offset, std::int32_t frame_width, RowSink& rows)
        : canvas_bytes_(static_cast<std::size_t>(canvas_width) * 4),
          offset_bytes_(static_cast<std::size_t>(x_offset) * 4),
          frame_bytes_(static_cast<std::size_t>(frame_width) * 4),
          rows_(rows)
    {
    }

    void transparent(std::int32_t count) noexcept
    {
        for (std::int32_t y = 0; y < count; ++y) {
            std::uint8_t* row = rows_.next_row();
            std::memset(row, 0, canvas_bytes_);
            rows_.add_row(row);
        }
    }

    void frame_row(const std::uint8_t* frame) noexcept
    {
        std::uint8_t* row = rows_.next_row();
        std::memset(row, 0, offset_bytes_);
        std::memcpy(row + offset_bytes_, frame, frame_bytes_);
        std::memset(row + offset_bytes_ + frame_bytes_, 0, canvas_bytes_ - offset_bytes_ - frame_bytes_);
        rows_.add_row(row);
    }

private:
    std::size_t canvas_bytes_;
    std::size_t offset_bytes_;
    std::size_t frame_bytes_;
    RowSink& rows_;
};

}  // namespace

// libwebp's animation decoder and where its last frame ended.
struct WebpReader::Frames {
    AnimationDecoder decoder;
    int timestamp = 0;  // milliseconds
};

WebpReader::~WebpReader() = default;

WebpReader::WebpReader(std::span<const std::uint8_t> file, const DecodeLimits& limits) : file_(file)
{
    if (!has_webp_signature(file))
        throw Error(WebpFailure::not_webp);
    // Partial, so that a cut file still tells its header and the rows it holds.
    const WebPData data{file.data(), file.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    const Demuxer demuxer(WebPDemuxPartial(&data, &state));
    if (state == WEBP_DEMUX_PARSING_HEADER)
        throw Error(WebpFailure::cut_off);
    if (!demuxer || state == WEBP_DEMUX_PARSE_ERROR)
        throw Error(WebpFailure::damaged);
    whole_ = state == WEBP_DEMUX_DONE;
    animated_ = (WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;

    const WebPBitstreamFeatures first = first_frame_features(demuxer.get());
    // Sides are at most 2^24 (canvas) and 16383 (frame): their product fits.
    header_.width = static_cast<std::int32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH));
    header_.height = static_cast<std::int32_t>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
    if (header_.width <= 0 || header_.height <= 0)
        throw Error(WebpFailure::damaged);
    const std::int64_t pixels = std::int64_t{header_.width} * header_.height;
    if (animated_) {
        // A frame may leave parts of the canvas transparent. Only the first
        // frame is decoded, into a buffer within the canvas's rows (a
        // lossless one into libwebp's ARGB buffer first, lossy alpha into a
        // plane of a byte a pixel), and the canvas around it is made a row at
        // a time.
        header_.layout = RowLayout::bgra;
        const std::int64_t frame = std::int64_t{first.width} * first.height;
        if (first.format == 2)
            header_.buffer_pixels = frame;
        else if (first.has_alpha)
            header_.buffer_pixels = (frame + 3) / 4;
    } else {
        WebPBitstreamFeatures features;
        const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
        if (status != VP8_STATUS_OK)
            throw Error(failure_of(status));
        if (features.width != header_.width || features.height != header_.height)
            throw Error(WebpFailure::damaged);
        header_.layout = features.has_alpha ? RowLayout::bgra : RowLayout::bgr;
        // The rows themselves are the size the run allows for a picture; a
        // lossless picture is decoded whole into libwebp's own ARGB buffer
        // first, and lossy alpha into a plane of a byte a pixel.
        if (first.format == 2)
            header_.buffer_pixels = pixels;
        else if (features.has_alpha)
            header_.buffer_pixels = (pixels + 3) / 4;
    }
    header_.metadata = metadata_of(demuxer.get());
    header_.carried = WebpCarried{first.format == 2};

    const auto frame_count = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT));
    if (animated_ && frame_count > 1) {
        // Every frame is as large as the canvas when it is handed over: the
        // canvas is what the limit weighs, and the frames are counted so that
        // all of them can be weighed together before any is decoded.
        if (limits.max_pixels > 0 && pixels > limits.max_pixels)
            throw picture_too_large(header_.width, header_.height, limits.max_pixels);
        const FrameSurvey survey = survey_frames(demuxer.get(), frame_count);
        header_.animation = AnimationInfo{frame_count, WebPDemuxGetI(demuxer.get(), WEBP_FF_LOOP_COUNT)};
        // The animation decoder keeps two canvases, the frame shown (whose
        // rows are handed over) and the one its disposal leaves, beside a
        // frame's own buffer. That is more than the first frame alone takes
        // through read().
        header_.buffer_pixels = pixels + survey.buffer_pixels;
        header_.carried = WebpCarried{survey.lossless};
    }
}

void WebpReader::read(int, RowSink& rows)
{
    if (animated_)
        read_first_frame(rows);
    else
        read_still(rows);
}

bool WebpReader::read_frame(RowSink& rows, FrameDelay& delay)
{
    if (!header_.animation)
        return false;
    if (!whole_)
        throw Error(WebpFailure::cut_off);
    if (!frames_) {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options))
            throw Error(WebpFailure::unsupported_feature);
        options.color_mode = MODE_BGRA;  // not premultiplied
        options.use_threads = 0;  // the run has a worker per core already
        const WebPData data{file_.data(), file_.size()};
        // The file parsed as a whole when it was opened: what fails now is
        // the room for the canvases.
        AnimationDecoder decoder(WebPAnimDecoderNew(&data, &options));
        if (!decoder)
            throw Error(WebpFailure::out_of_memory);
        WebPAnimInfo info;
        if (!WebPAnimDecoderGetInfo(decoder.get(), &info) ||
            info.canvas_width != static_cast<std::uint32_t>(header_.width) ||
            info.canvas_height != static_cast<std::uint32_t>(header_.height))
            throw Error(WebpFailure::damaged);
        frames_ = std::make_unique<Frames>(Frames{std::move(decoder), 0});
    }
    WebPAnimDecoder* decoder = frames_->decoder.get();
    if (!WebPAnimDecoderHasMoreFrames(decoder))
        return false;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp) || canvas == nullptr)
        throw Error(WebpFailure::damaged);
    // Timestamps are where each frame ends; durations are 24 bits, so the
    // difference is never negative.
    delay = {static_cast<std::uint32_t>(std::max(0, timestamp - frames_->timestamp)), 1000};
    frames_->timestamp = timestamp;
    const std::size_t stride = static_cast<std::size_t>(header_.width) * 4;
    for (std::int32_t y = 0; y < header_.height; ++y)
        rows.add_row(canvas + static_cast<std::size_t>(y) * stride);
    return true;
}

void WebpReader::read_still(RowSink& rows)
{
    const WEBP_CSP_MODE mode = header_.layout == RowLayout::bgra ? MODE_BGRA : MODE_BGR;
    const Decoded decoded = decode_rows(
        file_, mode, header_.width, header_.height, [&](const std::uint8_t* row) { rows.add_row(row); },
        [&](const Decoded& end) {
            if (end.status == VP8_STATUS_SUSPENDED && end.rows > 0)
                white_rows(end.rows, header_, rows);
        });
    if (decoded.status == VP8_STATUS_SUSPENDED && decoded.rows > 0) {
        header_.incomplete = true;
        return;
    }
    if (decoded.status != VP8_STATUS_OK)
        throw Error(failure_of(decoded.status));
    if (decoded.rows != header_.height)
        throw Error(WebpFailure::damaged);
}

void WebpReader::read_first_frame(RowSink& rows) const
{
    // An animation is read from its complete file only.
    if (!whole_)
        throw Error(WebpFailure::cut_off);
    const WebPData data{file_.data(), file_.size()};
    const Demuxer demuxer(WebPDemux(&data));
    WebPIterator frame;
    if (!demuxer || !WebPDemuxGetFrame(demuxer.get(), 1, &frame))
        throw Error(WebpFailure::damaged);
    const std::span<const std::uint8_t> bitstream(frame.fragment.bytes, frame.fragment.size);
    const std::int32_t left = frame.x_offset, top = frame.y_offset, width = frame.width, height = frame.height;
    WebPDemuxReleaseIterator(&frame);
    // The demuxer keeps frames within the canvas; checked all the same.
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || width > header_.width - left ||
        height > header_.height - top)
        throw Error(WebpFailure::damaged);

    CanvasRows canvas(header_.width, left, width, rows);
    canvas.transparent(top);
    // The canvas copies each row, so the rest of it can wait until decoding ends.
    const Decoded decoded = decode_rows(
        bitstream, MODE_BGRA, width, height, [&](const std::uint8_t* row) { canvas.frame_row(row); },
        [](const Decoded&) {});
    if (decoded.status != VP8_STATUS_OK && decoded.status != VP8_STATUS_SUSPENDED)
        throw Error(failure_of(decoded.status));
    if (decoded.rows != height)
        throw Error(WebpFailure::damaged);
    canvas.transparent(header_.height - top - height);
}

}  // namespace fv
