// Mean absolute difference per channel between two pictures of the same size,
// decoded by the program's own codecs.
//   mean_error A B
#include "codecs/codec_table.h"
#include "engine/file_collection.h"
#include "engine/file_job.h"
#include "platform/file_io.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

fv::TBitmap decode(const std::string& path)
{
    const fv::CodecTable& table = fv::default_codec_table();
    const std::optional<std::size_t> codec = fv::codec_for_path(table, path);
    if (!codec) {
        std::fprintf(stderr, "no codec for %s\n", path.c_str());
        std::exit(2);
    }
    const std::vector<std::uint8_t> file = fv::read_whole_file(path);
    const auto reader = table[*codec].create({})->open(file, {});
    return fv::whole_picture(*reader);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mean_error A B\n");
        return 2;
    }
    const fv::TBitmap a = decode(argv[1]), b = decode(argv[2]);
    if (a.width() != b.width() || a.height() != b.height()) {
        std::fprintf(stderr, "sizes differ\n");
        return 1;
    }
    std::vector<std::uint8_t> row_a(static_cast<std::size_t>(a.width()) * 3), row_b(row_a.size());
    double sum = 0;
    for (std::int32_t y = 0; y < a.height(); ++y) {
        a.read_row_bgr(y, row_a.data());
        b.read_row_bgr(y, row_b.data());
        for (std::size_t i = 0; i < row_a.size(); ++i)
            sum += std::abs(static_cast<int>(row_a[i]) - static_cast<int>(row_b[i]));
    }
    std::printf("%.3f\n", sum / (static_cast<double>(a.width()) * a.height() * 3));
    return 0;
}
