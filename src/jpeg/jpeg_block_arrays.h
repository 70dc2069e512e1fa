// libjpeg's coefficient arrays of a whole picture (a progressive file's while
// its scans are read, a progressive result's while they are coded) taken
// straight from malloc, tens of megabytes each. libjpeg's own arrays zero
// themselves a row at a time; calloc hands out fresh pages that are zero
// already, and a result's array, written before it is read, is not zeroed.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace fv::jpeg_library {

// What one libjpeg object's arrays need: libjpeg's own memory methods, which
// still serve everything else, and the arrays requested so far.
struct BlockArrays {
    jpeg_memory_mgr library{};
    jvirt_barray_control* first = nullptr;
};

// From now on the object's coefficient arrays are made here, and freed with
// its image pool. Its client_data then points to arrays, which must outlive
// the object.
void use_block_arrays(j_common_ptr info, BlockArrays& arrays);

}  // namespace fv::jpeg_library
