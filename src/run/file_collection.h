// Finding the image files a run works on.
#pragma once

#include "formats/format_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fv {

// A file a run works on, with the row of the format table that reads it;
// none for a file named by the user that no codec reads.
struct FileEntry {
    std::string path;
    std::optional<std::size_t> codec;
    // Named by the user rather than found by searching a folder.
    bool named = false;
    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

using FileList = std::vector<FileEntry>;

// A mask ("*.jpg") and the codec of the files it finds.
struct CollectionMask {
    std::string mask;
    std::size_t codec = 0;
};

// The masks the chosen types collect, in the format table's order: "*" and
// each extension of every row whose type is chosen. Taken from the format
// table, so a collected file always has a codec.
std::vector<CollectionMask> collection_masks(const FormatTable& codecs, const TypeSelection& types);

// The row of the format table whose extensions hold the path's, letter case
// ignored; none when no row reads it.
std::optional<std::size_t> codec_for_path(const FormatTable& codecs, const std::string& path);

// The row whose format a file's first bytes are, by the rows' own signature
// checks: named (the row of its extension) when that one knows them, else
// the first that does; none when no row knows them. A file is read by what
// it is, whatever its name says.
std::optional<std::size_t> codec_for_content(const FormatTable& codecs, std::span<const std::uint8_t> file,
                                             std::optional<std::size_t> named = std::nullopt);

// Appends the full paths of the matching images in folder (which ends in
// "/"; a link is taken as the folder it leads to): in each folder its
// matches of every mask, letter case ignored, in name order (bytewise);
// then, when include_subfolders is on, every sub-folder in name order with
// its whole tree, depth first. A sub-folder that is a symbolic link is not
// entered unless follow_links (an unpacked archive's link could lead
// anywhere), and one already entered on the current path (reached again
// through a link) never is. A link to a file is taken as that file. The
// desktop's trash folders, and links into them, are never searched. A file
// reached twice (a link or a hard link beside it) is taken once, at its
// first place. A missing folder adds nothing.
void DateiSuche(const std::string& folder, bool include_subfolders, std::span<const CollectionMask> masks,
                FileList& files, bool follow_links = false);

// Appends what a selection names, in its order: a folder's images as
// DateiSuche finds them, a file as it is (also one that is an earlier
// result: it was asked for), with the row its extension picks. A file
// reached again, by the same or another path, is taken once, at its first
// place. Nothing in the desktop's trash is taken.
void collect_selection(std::span<const std::string> sources, bool include_subfolders,
                       std::span<const CollectionMask> masks, const FormatTable& codecs, FileList& files,
                       bool follow_links = false);

}  // namespace fv
