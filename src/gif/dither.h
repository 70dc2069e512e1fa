// Walking a raster's pixels through a colour lookup: plainly, or with
// Floyd-Steinberg error diffusion. Rows go alternately left to right and
// right to left, the first left to right.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fv {

// Lookup is a TColorLookup class; naming the concrete class lets the
// compiler call it directly inside the pixel loops.
template <class Lookup>
class TDitherEngine {
public:
    TDitherEngine(int width, const Lookup& lookup) : lookup_(lookup), width_(width) {}

    int direction() const noexcept { return direction_; }
    int column() const noexcept { return column_; }
    int width() const noexcept { return width_; }

    std::uint8_t Dither(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue)
    {
        column_ += direction_;
        return lookup_.Lookup(red, green, blue);
    }
    void SkipPixel() noexcept { column_ += direction_; }
    void NextLine() noexcept
    {
        direction_ = -direction_;
        column_ = direction_ > 0 ? 0 : width_ - 1;
    }

protected:
    const Lookup& lookup_;
    int width_;
    int direction_ = 1;
    int column_ = 0;
};

template <class Lookup>
class TFloydSteinbergDitherer final : public TDitherEngine<Lookup> {
    using Base = TDitherEngine<Lookup>;

public:
    // share: the eighths of each error passed on; less than all of it trades
    // some of the diffusion's smoothness of tone for less noise.
    TFloydSteinbergDitherer(int width, const Lookup& lookup, int share = 8)
        : Base(width, lookup), share_(share), errors_{Row(static_cast<std::size_t>(width) + 2, 0), Row(static_cast<std::size_t>(width) + 2, 0),
                                       Row(static_cast<std::size_t>(width) + 2, 0)}
    {
    }

    std::uint8_t Dither(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue)
    {
        std::uint8_t* const component[3] = {&red, &green, &blue};
        int value[3];
        const std::size_t ahead = static_cast<std::size_t>(position_ + this->direction_);
        for (int c = 0; c < 3; ++c) {
            // Integer division truncates toward zero, as the weights expect.
            const int correction = (running_[c].carried + errors_[c][ahead] + 8) / 16;
            value[c] = std::clamp(*component[c] + correction, 0, 255);
            *component[c] = static_cast<std::uint8_t>(value[c]);
        }
        const std::uint8_t index = Base::Dither(red, green, blue);
        const std::size_t here = static_cast<std::size_t>(position_);
        for (int c = 0; c < 3; ++c) {
            const int error = share_ == 8 ? value[c] - *component[c] : (value[c] - *component[c]) * share_ / 8;
            Running& r = running_[c];
            errors_[c][here] = r.below_previous + 3 * error;
            r.below_previous = r.below + 5 * error;
            r.below = error;
            r.carried = 7 * error;
        }
        position_ += this->direction_;
        return index;
    }

    void NextLine()
    {
        for (int c = 0; c < 3; ++c) {
            errors_[c][static_cast<std::size_t>(position_)] = running_[c].below_previous;
            running_[c] = {};
        }
        Base::NextLine();
        position_ = this->direction_ > 0 ? 0 : this->width_ + 1;
    }

private:
    using Row = std::vector<int>;
    struct Running {
        int carried = 0;  // 7 × the last error, for the next pixel of the row
        int below = 0;
        int below_previous = 0;
    };
    int share_;
    Row errors_[3];
    Running running_[3];
    int position_ = 0;
};

// Walks width × height pixels by the engine's protocol: each row from the
// engine's current column in its direction, then NextLine. visit(engine, y, x)
// maps or skips the pixel at (x, y).
template <class Engine, class Visit>
void walk_pixels(Engine& engine, int height, Visit&& visit)
{
    for (int y = 0; y < height; ++y) {
        for (int x = engine.column(); x >= 0 && x < engine.width(); x = engine.column())
            visit(engine, y, x);
        engine.NextLine();
    }
}

}  // namespace fv
