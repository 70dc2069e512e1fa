// Finding the image files a run works on.
#pragma once

#include "engine/run_settings.h"

#include <string>
#include <vector>

namespace fv {

using FileList = std::vector<std::string>;

// Appends the full paths of the matching images in folder (which ends in
// "/"): in each folder the *.jpg, *.jpeg, *.png, *.gif and *.bmp matches in
// that order, letter case ignored, each in the order the file system lists
// them; then, when include_subfolders is on, every sub-folder with its whole
// tree, depth first. A folder already entered on the current path (reached
// again through a link) is not entered again. A missing folder adds nothing.
void DateiSuche(const std::string& folder, bool include_subfolders, const TypeFlags& types, FileList& files);

}  // namespace fv
