// Halving a GIF animation as the run will: every frame decoded by our
// reader, stretched to half its size and written by our animation writer.
// And the closeness of a halved animation to its source, frame by frame.
//   gif_animation halve IN.gif OUT.gif [ALLOWANCE]
//   gif_animation psnr SOURCE.gif HALVED.gif
#include "gif/gif_animation_writer.h"
#include "gif/gif_codec.h"
#include "pixels/halftone_stretch.h"
#include "pixels/row_sinks.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The whole file in memory; one that cannot be opened comes back as an empty vector, with no
// message here.
std::vector<std::uint8_t> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each frame of an animation on the canvas, in the reader's layout.
template <class Each>
void each_frame(const std::vector<std::uint8_t>& file, Each&& each)
{
    const fv::GifCodec codec;
    const auto reader = codec.open(file, {});
    const fv::ImageHeader& header = reader->header();
    for (;;) {
        fv::RasterRows rows(header.width, header.height, header.layout);
        fv::FrameDelay delay;
        if (!reader->read_frame(rows, delay))
            return;
        each(rows.take(), delay, header);
    }
}

// The canvas laid over white, as a viewer without transparency shows it.
fv::TBitmap opaque(const fv::TBitmap& frame)
{
    // A frame without an alpha channel is cloned as it is, so the caller owns a raster of its own
    // either way.
    if (frame.pixel_format() != fv::PixelFormat::bits32)
        return frame.clone();
    fv::TBitmap out;
    out.allocate(fv::PixelFormat::bits24, frame.width(), frame.height());
    for (std::int32_t y = 0; y < frame.height(); ++y)
        fv::lay_over_background(frame.row(y), out.row(y), static_cast<std::size_t>(frame.width()),
                                fv::Rgb{255, 255, 255}, fv::ColourOrder::blue_first);
    return out;
}

// Frames pass through one at a time, but the encoded result is gathered in a sink and reaches the
// disk only after finish. Returns 1 without creating the output when the input is no animation.
int halve(const char* in, const char* out, int allowance)
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> file = read_file(in);
    const auto reader = fv::GifCodec().open(file, {});
    const fv::ImageHeader& header = reader->header();
    if (!header.animation) {
        std::fprintf(stderr, "%s is no animation\n", in);
        return 1;
    }
    // Halves round up: 5 pixels become 3, and a side of 1 stays 1 instead of vanishing. Play count
    // and frame count are taken over from the source.
    const fv::AnimationStart begin{(header.width + 1) / 2, (header.height + 1) / 2, header.animation->plays,
                                   header.animation->frame_count};
    fv::GifAnimationOptions options;
    // A negative allowance, which main passes when none was given, leaves the writer's own
    // default; 0 is a real setting.
    if (allowance >= 0)
        options.unchanged_error = allowance;
    fv::GifAnimationWriter writer(begin, options);
    fv::TBitmap target;
    // One raster serves all frames, each stretch overwriting the last.
    target.allocate(fv::PixelFormat::bits24, begin.width, begin.height);
    for (;;) {
        fv::RasterRows rows(header.width, header.height, header.layout);
        fv::FrameDelay delay;
        if (!reader->read_frame(rows, delay))
            break;
        fv::halftone_stretch(opaque(rows.take()), target);
        writer.add_frame(target, delay);
    }
    fv::ByteSink sink;
    writer.finish(sink);
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(sink.bytes().data()), static_cast<std::streamsize>(sink.bytes().size()));
    // The temporary stream above is already closed here, so the time covers reading, decoding,
    // stretching, encoding and writing.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu bytes in %.3f s\n", sink.bytes().size(), seconds);
    return 0;
}

// The source frame box-averaged to the result's size (each result pixel the
// mean of the source pixels it covers), against the result frame.
double frame_psnr(const fv::TBitmap& source, const fv::TBitmap& result)
{
    const double sx = double(source.width()) / result.width(), sy = double(source.height()) / result.height();
    double sum = 0;
    for (std::int32_t y = 0; y < result.height(); ++y)
        for (std::int32_t x = 0; x < result.width(); ++x) {
            // From 5 source pixels to 3, the ratio is 1.67 and the columns cover 0, 1 to 2, and 3
            // to 4. The maximum keeps at least one pixel in the box when the result is larger than
            // the source, so the division by its area below is never by zero.
            const int x0 = int(x * sx), x1 = std::max(x0 + 1, int((x + 1) * sx));
            const int y0 = int(y * sy), y1 = std::max(y0 + 1, int((y + 1) * sy));
            for (int c = 0; c < 3; ++c) {
                double mean = 0;
                for (int v = y0; v < y1; ++v)
                    for (int u = x0; u < x1; ++u)
                        mean += source.row(v)[3 * u + c];
                mean /= double(x1 - x0) * (y1 - y0);
                // The mean stays unrounded, so even a perfectly rounded result can show a small
                // error.
                const double d = mean - result.row(y)[3 * x + c];
                sum += d * d;
            }
        }
    const double mse = sum / (3.0 * result.width() * result.height());
    // Equal pictures would divide by zero, so 99 stands in for infinity. A mean squared error of 1
    // gives about 48.13 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// All result frames are held in memory first, then the source is decoded frame by frame against
// them, paired by position.
int psnr(const char* source_path, const char* result_path)
{
    std::vector<fv::TBitmap> results;
    each_frame(read_file(result_path), [&](fv::TBitmap frame, fv::FrameDelay, const fv::ImageHeader&) {
        results.push_back(opaque(frame));
    });
    std::size_t f = 0;
    double total = 0, lowest = 1e9;
    each_frame(read_file(source_path), [&](fv::TBitmap frame, fv::FrameDelay, const fv::ImageHeader&) {
        if (f < results.size()) {
            const double p = frame_psnr(opaque(frame), results[f]);
            total += p;
            lowest = std::min(lowest, p);
        }
        // Counted even past the last result frame, so that a difference in number shows below: 12
        // source frames against 10 compare ten pairs, then end with status 1.
        ++f;
    });
    if (f != results.size()) {
        std::fprintf(stderr, "%zu source frames, %zu result frames\n", f, results.size());
        return 1;
    }
    // The mean averages the decibel values, not the errors, so an identical frame enters with its
    // 99: 99 and 41 give 70.
    std::printf("frames %zu mean %.2f dB lowest %.2f dB\n", f, total / double(f), lowest);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "halve" && argc >= 4)
        return halve(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : -1);
    if (mode == "psnr" && argc == 4)
        return psnr(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s halve IN.gif OUT.gif [ALLOWANCE] | psnr SOURCE.gif HALVED.gif\n", argv[0]);
    return 2;
}
