/*
 * Puts its own functions into five slots of a libjpeg object's memory manager, so that coefficient
 * arrays come from allocate_bytes while other memory still comes from the saved library methods. A
 * request only links a record into a list, realising gives the record its blocks and row pointers,
 * and access hands out pointers into those. The list hangs off client_data, where the hooks find
 * it again. Blocks are released before the image pool goes, because the records pointing to them
 * live in that pool.
 */
#include "jpeg/jpeg_block_arrays.h"

#include "platform/bytes.h"

#include <cstdint>

#include <jerror.h>

// libjpeg only passes this type around by pointer; the arrays of these
// objects are ours alone, libjpeg never sees inside.
struct jvirt_barray_control {
    JBLOCKARRAY rows;  // null until realised
    JDIMENSION blocks_per_row;
    JDIMENSION row_count;
    JDIMENSION max_access;
    bool zeroed;  // read before it is written, so it starts as zeros
    std::uint8_t* blocks;
    jvirt_barray_control* next;
};

namespace fv::jpeg_library {

namespace {

BlockArrays& arrays_of(j_common_ptr info) { return *static_cast<BlockArrays*>(info->client_data); }

void release_all(BlockArrays& arrays) noexcept
{
    for (jvirt_barray_control* array = arrays.first; array != nullptr; array = array->next)
        FreeMallocBytes()(array->blocks);
    // The records themselves are in libjpeg's image pool, freed with it.
    arrays.first = nullptr;
}

jvirt_barray_ptr request_virt_barray(j_common_ptr info, int pool, boolean zeroed, JDIMENSION blocks_per_row,
                                     JDIMENSION row_count, JDIMENSION max_access)
{
    // The blocks are released with the image pool, so an array of a longer-lived pool would lose
    // them too early.
    if (pool != JPOOL_IMAGE)
        ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    BlockArrays& arrays = arrays_of(info);
    auto* array = static_cast<jvirt_barray_control*>(arrays.library.alloc_small(info, pool, sizeof(jvirt_barray_control)));
    *array = {nullptr, blocks_per_row, row_count, max_access, zeroed != FALSE, nullptr, arrays.first};
    arrays.first = array;
    return array;
}

// Memory for the array's blocks, or null when there is none.
std::uint8_t* take_blocks(const jvirt_barray_control& array) noexcept
{
    const std::size_t row_bytes = std::size_t{array.blocks_per_row} * sizeof(JBLOCK);
    // Dividing keeps the product from wrapping. A row of 500 blocks of 128 bytes takes 64,000
    // bytes, and 375 such rows 24,000,000.
    if (row_bytes == 0 || array.row_count > SIZE_MAX / row_bytes)
        return nullptr;
    // No exception may cross libjpeg's C frames, so failure becomes null and the caller raises
    // libjpeg's own error.
    try {
        return allocate_bytes(row_bytes * array.row_count, array.zeroed ? ByteFill::zero : ByteFill::any).release();
    } catch (...) {
        return nullptr;
    }
}

void realize_virt_arrays(j_common_ptr info)
{
    BlockArrays& arrays = arrays_of(info);
    for (jvirt_barray_control* array = arrays.first; array != nullptr; array = array->next) {
        // Arrays realised earlier keep their rows and contents when this runs again.
        if (array->rows != nullptr || array->row_count == 0)
            continue;
        auto* rows = static_cast<JBLOCKARRAY>(
            arrays.library.alloc_small(info, JPOOL_IMAGE, std::size_t{array->row_count} * sizeof(JBLOCKROW)));
        array->blocks = take_blocks(*array);
        if (array->blocks == nullptr)
            ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
        auto* block = reinterpret_cast<JBLOCKROW>(array->blocks);
        for (JDIMENSION y = 0; y < array->row_count; ++y, block += array->blocks_per_row)
            rows[y] = block;
        // A non-null rows marks the array as realised, so it is set once every row pointer is in
        // place.
        array->rows = rows;
    }
    arrays.library.realize_virt_arrays(info);  // libjpeg's sample arrays
}

JBLOCKARRAY access_virt_barray(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start_row, JDIMENSION row_count,
                               boolean)
{
    // Testing start_row first keeps the subtraction from wrapping: with 10 rows, 3 from row 8 fail
    // because only 2 are left.
    if (array->rows == nullptr || start_row > array->row_count || row_count > array->row_count - start_row ||
        row_count > array->max_access)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    return array->rows + start_row;
}

void free_pool(j_common_ptr info, int pool)
{
    BlockArrays& arrays = arrays_of(info);
    if (pool == JPOOL_IMAGE)
        release_all(arrays);
    arrays.library.free_pool(info, pool);
}

void self_destruct(j_common_ptr info)
{
    BlockArrays& arrays = arrays_of(info);
    release_all(arrays);
    arrays.library.self_destruct(info);
}

}  // namespace

void use_block_arrays(j_common_ptr info, BlockArrays& arrays)
{
    // Copied before the slots change, or the hooks would end up calling themselves.
    arrays.library = *info->mem;
    arrays.first = nullptr;
    info->client_data = &arrays;
    info->mem->request_virt_barray = request_virt_barray;
    info->mem->realize_virt_arrays = realize_virt_arrays;
    info->mem->access_virt_barray = access_virt_barray;
    info->mem->free_pool = free_pool;
    info->mem->self_destruct = self_destruct;
}

}  // namespace fv::jpeg_library
