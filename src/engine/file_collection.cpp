#include "engine/file_collection.h"

#include "platform/folder_search.h"

#include <algorithm>
#include <array>

namespace fv {

namespace {

struct TypeMask {
    const char* mask;
    bool TypeFlags::*flag;
};

constexpr std::array<TypeMask, 5> type_masks{{
    {"*.jpg", &TypeFlags::jpg},
    {"*.jpeg", &TypeFlags::jpg},
    {"*.png", &TypeFlags::png},
    {"*.gif", &TypeFlags::gif},
    {"*.bmp", &TypeFlags::bmp},
}};

void collect(const std::string& folder, bool include_subfolders, const TypeFlags& types, FileList& files,
             std::vector<FileIdentity>& open_folders)
{
    for (const TypeMask& type : type_masks) {
        if (!types.all && !(types.*type.flag))
            continue;
        FolderSearch search(folder, type.mask);
        for (FolderEntry entry; search.next(entry);) {
            if (entry.is_file)
                files.push_back(folder + entry.name);
        }
    }
    if (!include_subfolders)
        return;

    FileIdentity identity;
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
        collect(sub_folder, true, types, files, open_folders);
    }
    if (known)
        open_folders.pop_back();
}

}  // namespace

void DateiSuche(const std::string& folder, bool include_subfolders, const TypeFlags& types, FileList& files)
{
    std::vector<FileIdentity> open_folders;
    collect(folder, include_subfolders, types, files, open_folders);
}

}  // namespace fv
