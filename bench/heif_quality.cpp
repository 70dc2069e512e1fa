// How HEIC and AVIF results compare with JPEG at quality 90, the look the
// program's lossy results aim at: a photo halved as the run halves it, then
// written as JPEG q90 and as HEIC and AVIF at a range of libheif qualities,
// each read back and compared with the halved photo (PSNR over all channels,
// SSIM of luma in 8 x 8 windows), with its size and encoding time.
//   heif_quality PHOTO [QUALITY...]
#include "formats/format_table.h"
#include "heif/heif_codec.h"
#include "jpeg/jpeg_codec.h"
#include "pixels/halftone_stretch.h"
#include "platform/file_io.h"
#include "run/file_collection.h"
#include "run/file_job.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The reader lives only inside this call, so the bytes behind the span must stay valid until the
// whole picture has been decoded.
fv::TBitmap decode(const fv::ImageCodec& codec, std::span<const std::uint8_t> file)
{
    const std::unique_ptr<fv::ImageReader> reader = codec.open(file, {});
    return fv::whole_picture(*reader);
}

// The path alone picks the table row, before any byte of the file is read. The caller owns the
// codec that comes back; an unknown kind of file ends the program here, so the result needs no
// check.
std::unique_ptr<const fv::ImageCodec> codec_for(const std::string& path)
{
    const fv::FormatTable& table = fv::format_table();
    const std::optional<std::size_t> row = fv::codec_for_path(table, path);
    if (!row) {
        std::fprintf(stderr, "no codec for %s\n", path.c_str());
        std::exit(2);
    }
    return table[*row].create({});
}

// Luma as BT.601 weighs it.
std::vector<double> luma(const fv::TBitmap& picture)
{
    // One value per pixel, row after row without padding, which is the layout ssim indexes. The
    // picture must have three bytes per pixel in blue, green, red order. The weights add up to 1,
    // so white stays at 255.
    std::vector<double> y(static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()));
    for (std::int32_t row = 0; row < picture.height(); ++row) {
        const std::uint8_t* p = picture.row(row);
        for (std::int32_t x = 0; x < picture.width(); ++x, p += 3)
            y[static_cast<std::size_t>(row) * static_cast<std::size_t>(picture.width()) + static_cast<std::size_t>(x)] =
                0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
    }
    return y;
}

// The loops run over the size of a, so b must have at least that size, and both need three bytes
// per pixel. If every sample is off by one, the mean square is 1 and the result 10 * log10(65025),
// about 48.13 dB. Equal pictures give infinity.
double psnr(const fv::TBitmap& a, const fv::TBitmap& b)
{
    double sum = 0;
    for (std::int32_t y = 0; y < a.height(); ++y) {
        const std::uint8_t* p = a.row(y);
        const std::uint8_t* q = b.row(y);
        for (std::int32_t i = 0; i < a.width() * 3; ++i)
            sum += (p[i] - q[i]) * (p[i] - q[i]);
    }
    // Starting with 3.0 makes the whole product a double, so a large picture can't overflow an
    // int.
    const double mse = sum / (3.0 * a.width() * a.height());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// The mean SSIM of 8 x 8 windows, four pixels apart.
double ssim(const fv::TBitmap& a, const fv::TBitmap& b)
{
    const std::vector<double> ya = luma(a), yb = luma(b);
    // These are 6.5025 and 58.5225. They keep the quotient defined for flat or black windows,
    // where means and variances are zero.
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    const std::size_t width = static_cast<std::size_t>(a.width());
    double total = 0;
    int windows = 0;
    // Only whole windows count: a height of 17 gives tops 0, 4 and 8, and the last row stays out.
    for (std::int32_t top = 0; top + 8 <= a.height(); top += 4) {
        for (std::size_t left = 0; left + 8 <= width; left += 4) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (std::size_t y = 0; y < 8; ++y) {
                for (std::size_t x = 0; x < 8; ++x) {
                    const std::size_t i = (static_cast<std::size_t>(top) + y) * width + left + x;
                    sa += ya[i];
                    sb += yb[i];
                    saa += ya[i] * ya[i];
                    sbb += yb[i] * yb[i];
                    sab += ya[i] * yb[i];
                }
            }
            const double n = 64, ma = sa / n, mb = sb / n;
            // One pass over the window is enough, since the variance is the mean of the squares
            // less the square of the mean, and the covariance likewise.
            const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
            // For equal windows numerator and denominator match, so the window adds exactly what a
            // perfect score of 1 stands for, up to rounding.
            total += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    }
    return total / windows;
}

// Wall time and the process's processor time (all threads) since a start.
struct Clock {
    // The initializers read both clocks, so making a Clock starts it and assigning a fresh one
    // restarts it.
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t processor = std::clock();
};

std::string seconds_since(const Clock& start)
{
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start.wall).count();
    // With several threads at work this can exceed the wall time.
    const double processor = static_cast<double>(std::clock() - start.processor) / CLOCKS_PER_SEC;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s (processor %.2f s)", wall, processor);
    return text;
}

// The encoding time arrives as finished text, so the decoding and comparing done here can't leak
// into it.
void report(const char* name, int quality, const fv::TBitmap& reference, const fv::ImageCodec& reader,
            const std::vector<std::uint8_t>& file, const std::string& encode_time)
{
    const fv::TBitmap decoded = decode(reader, file);
    std::printf("%-5s %3d  PSNR %6.2f dB  SSIM %.4f  %9zu bytes  %s\n", name, quality, psnr(reference, decoded),
                ssim(reference, decoded), file.size(), encode_time.c_str());
    // Shows each line as soon as it is measured, even when the output goes to a pipe or a file.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: heif_quality PHOTO [QUALITY...]\n");
        return 2;
    }
    const std::vector<std::uint8_t> photo_file = fv::read_whole_file(argv[1]);
    // The temporary codec lives until the end of this full expression, so it outlasts the
    // decoding.
    const fv::TBitmap photo = decode(*codec_for(argv[1]), photo_file);
    fv::TBitmap reference;
    // Odd sides round up: 4001 becomes 2001, and 1 stays 1. The 24-bit format is what psnr and
    // luma rely on when they step through rows by three bytes.
    reference.allocate(fv::PixelFormat::bits24, (photo.width() + 1) / 2, (photo.height() + 1) / 2);
    fv::halftone_stretch(photo, reference);

    std::vector<int> qualities;
    for (int i = 2; i < argc; ++i)
        qualities.push_back(std::atoi(argv[i]));
    if (qualities.empty())
        qualities = {30, 40, 50, 55, 60, 65, 70, 75, 80};

    const fv::JpegCodec jpeg;
    Clock start;
    fv::ByteSink jpeg_file;
    jpeg.encode(reference, {}, {}, jpeg_file);
    // The 90 is only a label for the printed line; the encode call above passes no quality, so a
    // change in the codec's default has to be repeated here.
    report("JPEG", 90, reference, jpeg, jpeg_file.take(), seconds_since(start));

    for (const auto compression : {fv::HeifCompression::hevc, fv::HeifCompression::av1}) {
        // This codec only reads the results back; the quality under test goes straight to
        // encode_heif.
        const fv::HeifCodec heif(compression);
        for (const int quality : qualities) {
            start = Clock();
            fv::ByteSink file;
            fv::encode_heif(reference, {compression, quality}, {}, file);
            // Taken before report is called, so that only the encoding is timed.
            const std::string seconds = seconds_since(start);
            report(compression == fv::HeifCompression::hevc ? "HEIC" : "AVIF", quality, reference, heif, file.take(),
                   seconds);
        }
    }
    return 0;
}
