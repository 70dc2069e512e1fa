// Every format the run knows, by extension.
#pragma once

#include "engine/image_codec.h"

namespace fv {

const CodecTable& default_codec_table();

}  // namespace fv
