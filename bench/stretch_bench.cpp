// Speed of the halftone stretch on camera-sized rasters.
#include "pixels/halftone_stretch.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

fv::TBitmap camera_raster(fv::PixelFormat format)
{
    fv::TBitmap raster;
    raster.allocate(format, 6000, 4000);
    // The fixed seed gives the same noise in every run, so timings are taken on equal data.
    std::mt19937 random(1);
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        std::uint8_t* row = raster.row(y);
        // Goes by stride rather than width, so one loop fills any format, row padding included.
        for (std::size_t i = 0; i < raster.stride(); ++i)
            row[i] = static_cast<std::uint8_t>(random());
    }
    return raster;
}

void stretch(benchmark::State& state, fv::PixelFormat format)
{
    // Built on the first call and shared by all later ones, outside the timed loop. Both rasters
    // are made whichever format is asked for.
    static const fv::TBitmap colour = camera_raster(fv::PixelFormat::bits24);
    static const fv::TBitmap indexed = camera_raster(fv::PixelFormat::bits8);
    const fv::TBitmap& source = format == fv::PixelFormat::bits24 ? colour : indexed;
    // Allocated once before the loop, so the timing covers the stretch alone.
    fv::TBitmap target;
    target.allocate(fv::PixelFormat::bits24, static_cast<std::int32_t>(state.range(0)),
                    static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        fv::halftone_stretch(source, target);
        benchmark::DoNotOptimize(target.row(0));
    }
    // Counts source pixels, not target pixels, which lets different target sizes be compared: each
    // iteration adds 24 million, so 10 iterations in 2 s give 120 million per second.
    state.counters["source_MPix/s"] = benchmark::Counter(
        static_cast<double>(source.width()) * source.height() * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void colour(benchmark::State& state) { stretch(state, fv::PixelFormat::bits24); }
void indexed(benchmark::State& state) { stretch(state, fv::PixelFormat::bits8); }

}  // namespace

// Half size, an odd fixed size, a thumbnail, and no change at all.
BENCHMARK(colour)->Args({3000, 2000})->Args({1999, 1333})->Args({800, 533})->Args({6000, 4000})->Unit(benchmark::kMillisecond);
BENCHMARK(indexed)->Args({3000, 2000})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
