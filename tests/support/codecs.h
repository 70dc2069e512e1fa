// The format table's codecs, each made once a test when first asked for by
// an extension, with what a result in its format holds.
#pragma once

#include "formats/format_table.h"
#include "run/file_collection.h"
#include "run/file_job.h"

#include <memory>
#include <string>
#include <vector>

namespace fv::test {

class Codecs {
public:
    const ImageCodec& by(const std::string& extension) { return *encoder(extension).codec; }

    ResultEncoder encoder(const std::string& extension)
    {
        const std::size_t row = codec_for_path(format_table(), extension).value();
        if (!codecs_[row])
            codecs_[row] = format_table()[row].create(CodecContext{});
        return {codecs_[row].get(), format_table()[row].holds};
    }

private:
    std::vector<std::unique_ptr<const ImageCodec>> codecs_ =
        std::vector<std::unique_ptr<const ImageCodec>>(format_table().size());
};

}  // namespace fv::test
