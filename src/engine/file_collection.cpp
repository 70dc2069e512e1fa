/*
 * Turns the chosen types into search masks, then walks a folder with them and appends each match
 * together with the index of its codec row. The walk is recursive and shares one list of folder
 * identities, which stops links from leading it in circles.
 */
#include "engine/file_collection.h"

#include "platform/folder_search.h"

#include <algorithm>

namespace fv {

namespace {

void collect(const std::string& folder, bool include_subfolders, std::span<const CollectionMask> masks, FileList& files,
             std::vector<FileIdentity>& open_folders)
{
    for (const CollectionMask& mask : masks) {
        FolderSearch search(folder, mask.mask);
        for (FolderEntry entry; search.next(entry);) {
            if (entry.is_file)
                files.push_back({folder + entry.name, mask.codec});
        }
    }
    if (!include_subfolders)
        return;

    FileIdentity identity;
    // A folder whose identity can't be read is still searched, but isn't recorded, so a link back
    // to it goes unnoticed here.
    const bool known = file_identity(folder, identity);
    if (known)
        open_folders.push_back(identity);
    FolderSearch search(folder, "*");
    for (FolderEntry entry; search.next(entry);) {
        if (!entry.is_directory)
            continue;
        const std::string sub_folder = folder + entry.name + "/";
        FileIdentity sub_identity;
        if (file_identity(sub_folder, sub_identity) &&
            std::find(open_folders.begin(), open_folders.end(), sub_identity) != open_folders.end())
            continue;
        collect(sub_folder, true, masks, files, open_folders);
    }
    // Keeps the list equal to the current path, so a folder reached through two sibling links is
    // collected twice. Popping without a matching push would drop a parent's entry.
    if (known)
        open_folders.pop_back();
}

}  // namespace

std::vector<CollectionMask> collection_masks(const CodecTable& codecs, const TypeFlags& types)
{
    std::vector<CollectionMask> masks;
    for (std::size_t codec = 0; codec < codecs.size(); ++codec) {
        const CodecRow& row = codecs[codec];
        // The row's member pointer picks its own flag out of types; the all flag overrides it.
        if (!types.all && !(types.*row.type))
            continue;
        for (const std::string_view extension : row.extensions)
            masks.push_back({std::string("*").append(extension), codec});
    }
    return masks;
}

void DateiSuche(const std::string& folder, bool include_subfolders, std::span<const CollectionMask> masks,
                FileList& files)
{
    std::vector<FileIdentity> open_folders;
    collect(folder, include_subfolders, masks, files, open_folders);
}

}  // namespace fv
