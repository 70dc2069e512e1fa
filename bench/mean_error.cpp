// Mean absolute difference per channel between two pictures of the same size,
// decoded by the program's own codecs.
//   mean_error A B
#include "decode_file.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mean_error A B\n");
        return 2;
    }
    const fv::TBitmap a = decode_file(argv[1]), b = decode_file(argv[2]);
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
