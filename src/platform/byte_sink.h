// Where every encoder puts the file it makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fv {

// The encoded bytes of one result, gathered in memory so that the run can
// write the whole file at once, or not at all.
class ByteSink {
public:
    void write(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    // A whole file made elsewhere is taken over rather than copied.
    void write(std::vector<std::uint8_t>&& bytes)
    {
        if (bytes_.empty())
            bytes_ = std::move(bytes);
        else
            write(std::span<const std::uint8_t>(bytes));
    }
    void put(std::uint8_t byte) { bytes_.push_back(byte); }

    std::size_t size() const noexcept { return bytes_.size(); }
    std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
    std::vector<std::uint8_t> take() noexcept { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace fv
