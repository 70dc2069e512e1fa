// libjpeg's plumbing: an error manager that turns a fatal error into EJPEG
// once the library object is gone, and memory source and destination managers.
#pragma once

#include "jpeg/jpeg_block_arrays.h"
#include "jpeg/jpeg_errors.h"

#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <jpeglib.h>

namespace fv::jpeg_library {

// libjpeg reads and writes through blocks of this size.
inline constexpr std::size_t block_size = 4096;

struct ErrorManager {
    jpeg_error_mgr pub;  // first, so libjpeg's pointer converts back
    std::jmp_buf jump;
};

// Fatal errors longjmp back to the guarded call; warnings and traces are dropped.
void init_error_manager(ErrorManager& err);

// Runs step, which calls into libjpeg. Nothing in this frame or in step's may
// have a destructor: a fatal error longjmps straight back here.
template <class Step>
bool guarded(ErrorManager& err, Step& step)
{
    if (setjmp(err.jump) != 0)
        return false;
    step();
    return true;
}

// Owns one libjpeg object and destroys it on every way out.
template <class Info>
class JpegObject {
public:
    JpegObject()
    {
        init_error_manager(err_);
        info_.err = &err_.pub;
    }
    ~JpegObject() { jpeg_destroy(common()); }
    JpegObject(const JpegObject&) = delete;
    JpegObject& operator=(const JpegObject&) = delete;

    Info& info() noexcept { return info_; }
    const Info& info() const noexcept { return info_; }

    // Runs step under the error manager; a fatal error destroys the object
    // and then raises EJPEG with libjpeg's message code.
    template <class Step>
    void run(Step&& step)
    {
        if (!guarded(err_, step)) {
            const int code = err_.pub.msg_code;
            jpeg_destroy(common());
            throw EJPEG(code);
        }
    }

protected:
    // Called once the object is created.
    void use_block_arrays() { jpeg_library::use_block_arrays(common(), arrays_); }

private:
    j_common_ptr common() noexcept { return reinterpret_cast<j_common_ptr>(&info_); }

    // Zeroed, so destroying it is safe even when creation failed.
    Info info_{};
    ErrorManager err_{};
    BlockArrays arrays_{};
};

struct MemorySource {
    jpeg_source_mgr pub;  // first, so libjpeg's pointer converts back
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;  // bytes handed to libjpeg so far
    bool ran_out;  // the file ended before libjpeg was done with it
};

// A decompressor reading bytes, which must outlive it. A file cut inside a
// marker segment is shown to libjpeg as ending before that segment, and a
// file that ends early gets an end marker, so that whatever was there decodes.
class Decompressor : public JpegObject<jpeg_decompress_struct> {
public:
    explicit Decompressor(std::span<const std::uint8_t> bytes);

    // The bytes ended before the end marker: libjpeg filled in the rest.
    bool ran_out() const noexcept { return source_.ran_out; }

private:
    MemorySource source_{};
};

struct MemoryDestination {
    jpeg_destination_mgr pub;  // first, so libjpeg's pointer converts back
    std::vector<std::uint8_t>* out;
    std::array<JOCTET, block_size> block;
};

// A compressor appending to out.
class Compressor : public JpegObject<jpeg_compress_struct> {
public:
    explicit Compressor(std::vector<std::uint8_t>& out);

private:
    MemoryDestination destination_{};
};

}  // namespace fv::jpeg_library
