/*
 * Builds a palette either by folding an octree of pixel counts or, when a picture has few colours,
 * by listing them exactly. AddPixels fills just the deepest level, so rows may arrive in any
 * number of calls; MakePalette sums the upper levels from it afresh and leaves the cells as they
 * are. Folding runs bottom up through a queue ordered by cost: a node enters once its non-empty
 * children are all leaves, and folding it may release its parent. Clear must come between pictures
 * that are not to share a palette. distinct_colours works on its own and keeps no state.
 */
#include "gif/color_quantizer.h"

#include <algorithm>
#include <array>
#include <queue>

namespace fv {

namespace {

constexpr int levels = TColorQuantizer::depth + 1;
using Node = TColorQuantizer::Node;

constexpr std::size_t side(int level) { return std::size_t{1} << level; }
constexpr std::size_t node_count(int level) { return side(level) * side(level) * side(level); }

// The eight children of node (r, g, b) of a level are (2r + i, 2g + j, 2b + k)
// of the next; calls visit(child index) for each.
template <class Visit>
void for_children(int level, std::size_t index, Visit&& visit)
{
    // An index is (r * n + g) * n + b. At level 1, index 5 is node (1, 0, 1), whose children on
    // level 2 run from index 34 to 55.
    const std::size_t n = side(level), m = 2 * n;
    const std::size_t r = index / (n * n), g = index / n % n, b = index % n;
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 2; ++j)
            for (std::size_t k = 0; k < 2; ++k)
                visit(((2 * r + i) * m + 2 * g + j) * m + 2 * b + k);
}

std::size_t parent_of(int level, std::size_t index)
{
    // Undoes for_children by halving each coordinate: 34 and 55 on level 2 both give 5. The root
    // has no parent, so level must be at least 1.
    const std::size_t n = side(level);
    const std::size_t r = index / (n * n), g = index / n % n, b = index % n;
    return ((r / 2) * (n / 2) + g / 2) * (n / 2) + b / 2;
}

double weight(const Node& node)
{
    // The squared error of a node's pixels around their mean is their sum of squares less this
    // value. Folding leaves the sum of squares alone, so differences of weights are enough to find
    // the added error. The count must not be 0.
    double w = 0;
    for (const std::uint64_t s : node.sum)
        w += static_cast<double>(s) * static_cast<double>(s);
    return w / static_cast<double>(node.count);
}

GifColour mean_of(const Node& node)
{
    std::uint8_t c[3];
    // Half the count is added to round to nearest: sum 5 over 2 pixels gives 3. An empty node
    // would divide by zero.
    for (int i = 0; i < 3; ++i)
        c[i] = static_cast<std::uint8_t>((node.sum[i] + node.count / 2) / node.count);
    return {c[0], c[1], c[2]};
}

struct Fold {
    double cost;  // added squared error per colour saved
    int level;
    std::size_t index;
    // With std::greater this puts the cheapest fold on top of the priority queue, which by default
    // yields the largest.
    bool operator>(const Fold& other) const noexcept { return cost > other.cost; }
};

}  // namespace

TColorQuantizer::TColorQuantizer(int colours) : colours_(std::clamp(colours, 1, 256)), cells_(node_count(depth)) {}

void TColorQuantizer::AddPixels(const std::uint8_t* bgr, int width) noexcept
{
    constexpr int shift = 8 - depth;
    for (int x = 0; x < width; ++x, bgr += 3) {
        const unsigned b = bgr[0], g = bgr[1], r = bgr[2];
        // Keeps the top six bits of each component, in the index order for_children expects: red
        // 200, green 100, blue 50 become 50, 25, 12 and cell 206412.
        Node& cell = cells_[((r >> shift) << (2 * depth)) | ((g >> shift) << depth) | (b >> shift)];
        ++cell.count;
        cell.sum[0] += r;
        cell.sum[1] += g;
        cell.sum[2] += b;
    }
}

void TColorQuantizer::Clear() noexcept { std::fill(cells_.begin(), cells_.end(), Node{}); }

TGIFPalette TColorQuantizer::MakePalette() const
{
    // The levels above the cells, each node the sum of its children.
    std::array<std::vector<Node>, levels> tree;
    std::array<const std::vector<Node>*, levels> nodes{};
    nodes[depth] = &cells_;
    // Goes upwards from the cells, because each level is summed from the finished one below it.
    // tree[depth] stays empty, as nodes[depth] borrows cells_.
    for (int level = depth - 1; level >= 0; --level) {
        tree[static_cast<std::size_t>(level)].resize(node_count(level));
        nodes[static_cast<std::size_t>(level)] = &tree[static_cast<std::size_t>(level)];
        const auto& below = *nodes[static_cast<std::size_t>(level + 1)];
        for (std::size_t i = 0; i < node_count(level); ++i) {
            Node& node = tree[static_cast<std::size_t>(level)][i];
            for_children(level, i, [&](std::size_t c) {
                node.count += below[c].count;
                for (int k = 0; k < 3; ++k)
                    node.sum[k] += below[c].sum[k];
            });
        }
    }
    const auto node = [&](int level, std::size_t index) -> const Node& { return (*nodes[static_cast<std::size_t>(level)])[index]; };

    // Leaves are the colours; a node is folded once all its children are leaves.
    std::array<std::vector<std::uint8_t>, levels> leaf;
    std::array<std::vector<std::uint8_t>, levels> waiting;  // children not yet leaves
    std::size_t leaves = 0;
    for (int level = 0; level <= depth; ++level) {
        leaf[static_cast<std::size_t>(level)].assign(node_count(level), 0);
        waiting[static_cast<std::size_t>(level)].assign(node_count(level), 0);
    }
    for (std::size_t i = 0; i < node_count(depth); ++i)
        if (cells_[i].count > 0) {
            leaf[depth][i] = 1;
            ++leaves;
        }

    std::vector<Fold> heap_storage;
    std::priority_queue<Fold, std::vector<Fold>, std::greater<>> folds(std::greater<>{}, std::move(heap_storage));
    // Two children of one pixel each, red 10 and 20, weigh 100 + 400 and their parent 900 / 2, so
    // folding adds 50 and saves one colour: cost 50. A lone child saves none and costs 0, so it
    // moves up at once and lets its parent be considered. The max catches rounding below zero.
    const auto push_fold = [&](int level, std::size_t index) {
        const Node& parent = node(level, index);
        double children = 0;
        int kept = 0;
        for_children(level, index, [&](std::size_t c) {
            const Node& child = node(level + 1, c);
            if (child.count > 0) {
                children += weight(child);
                ++kept;
            }
        });
        const double added = std::max(0.0, children - weight(parent));
        folds.push({kept > 1 ? added / (kept - 1) : 0.0, level, index});
    };
    if (leaves > static_cast<std::size_t>(colours_)) {
        for (int level = depth - 1; level >= 0; --level)
            for (std::size_t i = 0; i < node_count(level); ++i) {
                if (node(level, i).count == 0)
                    continue;
                // Nodes just above the cells wait for nothing and are queued now; higher ones have
                // at least one non-empty child to wait for.
                std::uint8_t pending = 0;
                if (level + 1 < depth)
                    for_children(level, i, [&](std::size_t c) { pending += node(level + 1, c).count > 0; });
                waiting[static_cast<std::size_t>(level)][i] = pending;
                if (pending == 0)
                    push_fold(level, i);
            }
    }
    // A fold replaces all its leaves by one, so the count can drop below the target: 257 leaves
    // less a fold of eight leaves 250.
    while (leaves > static_cast<std::size_t>(colours_) && !folds.empty()) {
        const Fold fold = folds.top();
        folds.pop();
        leaf[static_cast<std::size_t>(fold.level)][fold.index] = 1;
        for_children(fold.level, fold.index, [&](std::size_t c) {
            if (leaf[static_cast<std::size_t>(fold.level + 1)][c]) {
                leaf[static_cast<std::size_t>(fold.level + 1)][c] = 0;
                --leaves;
            }
        });
        ++leaves;
        if (fold.level > 0) {
            const std::size_t parent = parent_of(fold.level, fold.index);
            // The last child to become a leaf queues the parent, so a node is queued once and its
            // cost is that of finished children.
            if (--waiting[static_cast<std::size_t>(fold.level - 1)][parent] == 0)
                push_fold(fold.level - 1, parent);
        }
    }

    TGIFPalette palette;
    palette.reserve(leaves);
    for (int level = 0; level <= depth; ++level)
        for (std::size_t i = 0; i < node_count(level); ++i)
            if (leaf[static_cast<std::size_t>(level)][i])
                palette.push_back(mean_of(node(level, i)));
    return palette;
}

std::optional<TGIFPalette> distinct_colours(const TDIBReader& reader, int limit)
{
    // Open addressing on the colour + 1, so that 0 marks a free slot; a
    // quarter full at most.
    constexpr std::size_t slots = 1024;
    std::array<std::uint32_t, slots> table{};
    TGIFPalette colours;
    colours.reserve(static_cast<std::size_t>(limit));
    for (int y = 0; y < reader.height(); ++y) {
        const std::uint8_t* p = reader.ScanLine(y);
        for (int x = 0; x < reader.width(); ++x, p += 3) {
            const std::uint32_t key = ((std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0]) + 1;
            // The product wraps at 32 bits and its top ten bits give a slot from 0 to 1023.
            std::size_t slot = (key * 0x9E3779B1u) >> 22;
            while (table[slot] != 0 && table[slot] != key)
                slot = (slot + 1) % slots;
            if (table[slot] == key)
                continue;
            // Tested only for a colour not yet seen, so a picture with exactly limit colours still
            // succeeds.
            if (colours.size() == static_cast<std::size_t>(limit))
                return std::nullopt;
            table[slot] = key;
            colours.push_back({p[2], p[1], p[0]});
        }
    }
    return colours;
}

}  // namespace fv
