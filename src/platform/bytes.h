// Buffers of megabytes (a file as read, a raster, libjpeg's coefficients of
// a whole picture) taken from malloc as they are. Such a buffer is a fresh
// mapping whose pages the system hands out zeroed as they are first written;
// zeroing it beforehand, as new[]() or a vector does, is one more pass over
// memory and faults in every page before the work that fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace fv {

struct FreeMallocBytes {
    void operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }
};
using MallocBytes = std::unique_ptr<std::uint8_t[], FreeMallocBytes>;

enum class ByteFill { any, zero };

// count bytes (none for 0), zeroed when asked (calloc, which knows when fresh
// pages need no pass); std::bad_alloc when there is no memory for them.
MallocBytes allocate_bytes(std::size_t count, ByteFill fill);

}  // namespace fv
