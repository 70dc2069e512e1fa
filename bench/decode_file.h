// A picture file decoded whole by the program's own codecs, for the
// benchmark helpers that compare results; a file no codec reads ends the
// program with exit status 2.
#pragma once

#include "formats/format_table.h"
#include "platform/file_io.h"
#include "run/file_collection.h"
#include "run/file_job.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

inline fv::TBitmap decode_file(const std::string& path)
{
    const fv::FormatTable& table = fv::format_table();
    const std::optional<std::size_t> codec = fv::codec_for_path(table, path);
    if (!codec) {
        std::fprintf(stderr, "no codec for %s\n", path.c_str());
        std::exit(2);
    }
    const std::vector<std::uint8_t> file = fv::read_whole_file(path);
    const auto reader = table[*codec].create({})->open(file, {});
    return fv::whole_picture(*reader);
}
