#include "webp/webp_reader.h"

#include "engine/exif.h"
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
WebPBitstreamFeatures first_frame_features(const WebPDemuxer* demuxer)
{
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer, 1, &frame))
        throw Error(WebpFailure::cut_off);
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features);
    WebPDemuxReleaseIterator(&frame);
    if (status != VP8_STATUS_OK)
        throw Error(failure_of(status));
    return features;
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

}  // namespace

WebpReader::WebpReader(std::span<const std::uint8_t> file) : file_(file)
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
        // A frame may leave parts of the canvas transparent. WebPAnimDecoder
        // holds the canvas and a copy of it for the next frame's disposal.
        header_.layout = RowLayout::bgra;
        header_.buffer_pixels = 2 * pixels;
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
    header_.orientation = exif_orientation(header_.metadata.exif);
    header_.carried = WebpCarried{first.format == 2};
}

void WebpReader::read(int, RowSink& rows)
{
    if (animated_)
        read_first_frame(rows);
    else
        read_still(rows);
}

void WebpReader::read_still(RowSink& rows) const
{
    // The decoder writes into the configuration's buffer, which outlives it.
    DecoderConfig config;
    config.get()->output.colorspace = header_.layout == RowLayout::bgra ? MODE_BGRA : MODE_BGR;
    const IncrementalDecoder decoder(WebPIDecode(nullptr, 0, config.get()));
    if (!decoder)
        throw Error(WebpFailure::out_of_memory);

    std::int32_t delivered = 0;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (std::size_t fed = 0; fed < file_.size() && status == VP8_STATUS_SUSPENDED;) {
        fed = std::min(file_.size(), fed + feed_step);
        status = WebPIUpdate(decoder.get(), file_.data(), fed);
        int last_row = 0, width = 0, height = 0, stride = 0;
        const std::uint8_t* pixels = WebPIDecGetRGB(decoder.get(), &last_row, &width, &height, &stride);
        if (pixels == nullptr)
            continue;
        if (width != header_.width || height != header_.height || last_row > height)
            throw Error(WebpFailure::damaged);
        for (; delivered < last_row; ++delivered)
            rows.add_row(pixels + static_cast<std::ptrdiff_t>(delivered) * stride);
    }
    if (status == VP8_STATUS_SUSPENDED && delivered > 0) {
        white_rows(delivered, header_, rows);
        return;
    }
    if (status != VP8_STATUS_OK)
        throw Error(failure_of(status));
    if (delivered != header_.height)
        throw Error(WebpFailure::damaged);
}

void WebpReader::read_first_frame(RowSink& rows) const
{
    // WebPAnimDecoder wants the whole file.
    if (!whole_)
        throw Error(WebpFailure::cut_off);
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw Error(WebpFailure::unsupported_feature);
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData data{file_.data(), file_.size()};
    const AnimationDecoder decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder)
        throw Error(WebpFailure::damaged);
    WebPAnimInfo info;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        info.canvas_width != static_cast<std::uint32_t>(header_.width) ||
        info.canvas_height != static_cast<std::uint32_t>(header_.height) ||
        !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
        throw Error(WebpFailure::damaged);
    const std::size_t stride = static_cast<std::size_t>(header_.width) * 4;
    for (std::int32_t y = 0; y < header_.height; ++y)
        rows.add_row(canvas + y * stride);
}

}  // namespace fv
