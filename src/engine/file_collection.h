// Finding the image files a run works on.
#pragma once

#include "engine/image_codec.h"
#include "engine/run_settings.h"

#include <span>
#include <string>
#include <vector>

namespace fv {

using FileList = std::vector<std::string>;

// The masks the chosen types collect, in the codec table's order: "*" and
// each extension of every row whose type is chosen. Taken from the codec
// table, so a collected file always has a codec.
std::vector<std::string> collection_masks(const CodecTable& codecs, const TypeFlags& types);

// Appends the full paths of the matching images in folder (which ends in
// "/"): in each folder the matches of each mask in turn, letter case ignored,
// each in the order the file system lists them; then, when
// include_subfolders is on, every sub-folder with its whole tree, depth
// first. A folder already entered on the current path (reached again through
// a link) is not entered again. A missing folder adds nothing.
void DateiSuche(const std::string& folder, bool include_subfolders, std::span<const std::string> masks,
                FileList& files);

}  // namespace fv
