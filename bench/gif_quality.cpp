// How near GIF results come to the picture they were made from: PSNR over
// the three channels and the shift of the mean colour, decoded by the
// program's own codecs; then the time our GIF encoder takes for the picture.
//   gif_quality PICTURE GIF...
#include "decode_file.h"
#include "gif/gif_codec.h"
#include "gif/gif_image.h"
#include "platform/byte_sink.h"
#include "platform/file_io.h"
#include "run/file_collection.h"
#include "run/file_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

void compare(const fv::TBitmap& a, const std::string& path)
{
    const fv::TBitmap b = decode_file(path);
    if (a.width() != b.width() || a.height() != b.height()) {
        std::fprintf(stderr, "%s: sizes differ\n", path.c_str());
        std::exit(1);
    }
    std::vector<std::uint8_t> row_a(static_cast<std::size_t>(a.width()) * 3), row_b(row_a.size());
    double squares = 0, shift[3] = {};
    for (std::int32_t y = 0; y < a.height(); ++y) {
        a.read_row_bgr(y, row_a.data());
        b.read_row_bgr(y, row_b.data());
        for (std::size_t i = 0; i < row_a.size(); ++i) {
            const int d = static_cast<int>(row_b[i]) - static_cast<int>(row_a[i]);
            squares += d * d;
            shift[i % 3] += d;
        }
    }
    const double samples = static_cast<double>(a.width()) * a.height() * 3;
    const double pixels = samples / 3;
    if (squares == 0) {
        std::printf("%s: identical\n", path.c_str());
        return;
    }
    std::printf("%s: PSNR %.2f dB, mean colour shift R %+.2f G %+.2f B %+.2f\n", path.c_str(),
                10 * std::log10(255.0 * 255.0 * samples / squares), shift[2] / pixels, shift[1] / pixels,
                shift[0] / pixels);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gif_quality PICTURE GIF...\n");
        return 2;
    }
    const fv::TBitmap picture = decode_file(argv[1]);
    for (int i = 2; i < argc; ++i)
        compare(picture, argv[i]);

    // The run's encoder against the cube palette without diffusion, the
    // image's own default, on the same picture.
    const fv::GifCodec codec;
    const auto best_of_three = [&](auto&& encode) {
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            fv::ByteSink sink;
            const auto start = std::chrono::steady_clock::now();
            encode(sink);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    const double own = best_of_three([&](fv::ByteSink& sink) { codec.encode(picture, {}, {}, sink); });
    const double cube = best_of_three([&](fv::ByteSink& sink) {
        fv::TGIFImage image;
        image.Assign(picture);
        image.SaveToStream(sink);
    });
    std::printf("encoding %d x %d: %.3f s (on the cube: %.3f s)\n", picture.width(), picture.height(), own, cube);
    return 0;
}
