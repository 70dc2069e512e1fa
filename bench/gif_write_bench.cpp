// Writing a camera-sized picture as GIF (its own palette with error
// diffusion, LZW) against libpng writing the same raster at level 3. The GIF
// road should take at most 1.5 times as long as the PNG one.
#include "gif/gif_codec.h"
#include "png/png_io.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Smooth shading with fine grain, as a photograph has.
const fv::TBitmap& photo()
{
    static const fv::TBitmap raster = [] {
        fv::TBitmap r;
        r.allocate(fv::PixelFormat::bits24, 4000, 3000);
        std::mt19937 random(1);
        for (std::int32_t y = 0; y < r.height(); ++y) {
            std::uint8_t* row = r.row(y);
            for (std::int32_t x = 0; x < r.width(); ++x) {
                const double shade = 0.5 + 0.25 * std::sin(x / 310.0) + 0.2 * std::cos(y / 170.0 + x / 900.0);
                const int grain = static_cast<int>(random() % 13) - 6;
                for (int c = 0; c < 3; ++c) {
                    const double tint = 0.7 + 0.15 * c + 0.1 * std::sin((x + y) / (200.0 + 50 * c));
                    const int v = static_cast<int>(255 * shade * tint) + grain;
                    row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
                }
            }
        }
        return r;
    }();
    return raster;
}

void gif_write(benchmark::State& state)
{
    const fv::TBitmap& raster = photo();
    const fv::GifCodec codec;
    std::size_t bytes = 0;
    for (auto _ : state) {
        fv::ByteSink sink;
        codec.encode(raster, {}, {}, sink);
        bytes = sink.size();
        benchmark::DoNotOptimize(sink.bytes().data());
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void png_write(benchmark::State& state)
{
    const fv::TBitmap& raster = photo();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = fv::WritePngToBytes(raster);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

}  // namespace

BENCHMARK(gif_write)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(png_write)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_MAIN();
