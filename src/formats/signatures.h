// What the first bytes of a file say its format is, whatever its name says:
// a download saved as .jpg may hold a WebP or a PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fv {

// Each check gets up to signature_bytes (format_table.h) of the file's start.
bool looks_like_jpeg(std::span<const std::uint8_t> head);
bool looks_like_png(std::span<const std::uint8_t> head);
bool looks_like_gif(std::span<const std::uint8_t> head);
bool looks_like_bmp(std::span<const std::uint8_t> head);
// An ISO media file whose brands name HEIF with HEVC, and none names AV1.
bool looks_like_heic(std::span<const std::uint8_t> head);
// An ISO media file whose brands name AV1 (AVIF).
bool looks_like_avif(std::span<const std::uint8_t> head);
bool looks_like_webp(std::span<const std::uint8_t> head);
// A bare JPEG XL codestream or its container.
bool looks_like_jxl(std::span<const std::uint8_t> head);

}  // namespace fv
