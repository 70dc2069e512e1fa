// A palette made from a picture's own colours.
#pragma once

#include "gif/color_map.h"
#include "gif/dib.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fv {

// An octree over the colour cube, six levels deep: every pixel is counted in
// the cell of 4 × 4 × 4 colours it falls into. The tree is then folded from
// the bottom, always where folding a node's children into one colour adds
// the least squared error per colour saved, until at most the asked number
// of colours is left; each colour is the mean of the pixels it stands for.
class TColorQuantizer {
public:
    // colours: 1..256.
    explicit TColorQuantizer(int colours);

    // One row of 3-byte pixels in the order blue, green, red.
    void AddPixels(const std::uint8_t* bgr, int width) noexcept;
    TGIFPalette MakePalette() const;
    // Forgets every pixel added, keeping the memory for the next picture.
    void Clear() noexcept;

    static constexpr int depth = 6;

    struct Node {
        std::uint64_t count = 0;
        std::uint64_t sum[3] = {};  // red, green, blue
    };

private:
    int colours_;
    std::vector<Node> cells_;  // the deepest level, red-major
};

// The distinct colours of a 24-bit picture that has at most limit (1..256)
// of them, in order of first appearance; none when it has more.
std::optional<TGIFPalette> distinct_colours(const TDIBReader& reader, int limit);

}  // namespace fv
