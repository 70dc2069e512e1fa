/*
 * Wraps C heap memory in an owner that frees it.
 */
#include "platform/bytes.h"

#include <new>

namespace fv {

MallocBytes allocate_bytes(std::size_t count, ByteFill fill)
{
    // malloc(0) may return null, which the check below would take for failure.
    if (count == 0)
        return nullptr;
    void* memory = fill == ByteFill::zero ? std::calloc(count, 1) : std::malloc(count);
    if (memory == nullptr)
        throw std::bad_alloc();
    return MallocBytes(static_cast<std::uint8_t*>(memory));
}

}  // namespace fv
