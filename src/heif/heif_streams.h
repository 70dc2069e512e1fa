// The size of the pictures a coded stream holds, read from its parameter
// sets (HEVC) or sequence headers (AV1) before the stream is decoded: a
// decoder makes a picture of the size its stream says, whatever the box
// around it claims.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fv {

using StreamBytes = std::span<const std::uint8_t>;

struct StreamSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct StreamScan {
    // The largest size any parameter set or sequence header gives, each
    // side on its own; both 0 where none was found.
    StreamSize largest;
    bool found = false;
    // One was there but could not be read to its size.
    bool unreadable = false;
    // The walk stopped for want of budget before the end of the stream.
    bool exhausted = false;
};

// A picture's stream as a decoder is handed it: its configuration box's
// payload (hvcC, av1C) and its data in the pieces it lies in. Every unit
// walked takes one from budget.
StreamScan scan_hevc_stream(StreamBytes hvcc, std::span<const StreamBytes> data, std::uint64_t& budget);
StreamScan scan_av1_stream(StreamBytes av1c, std::span<const StreamBytes> data, std::uint64_t& budget);

}  // namespace fv
