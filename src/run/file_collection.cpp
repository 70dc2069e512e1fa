#include "run/file_collection.h"

#include "platform/folder_search.h"
#include "platform/make_directory.h"
#include "run/output_paths.h"

#include "platform/trash.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_set>
#include <utility>

namespace fv {

namespace {

// What one search leaves alone besides the names its masks do not match.
struct SearchRules {
    std::span<const CollectionMask> masks;
    bool follow_links = false;
    TrashFolders& trash;
    std::vector<FileIdentity> open_folders;  // on the current path
};

void collect(const std::string& folder, bool include_subfolders, SearchRules& rules, FileList& files)
{
    const std::size_t first = files.size();
    for (const CollectionMask& mask : rules.masks) {
        FolderSearch search(folder, mask.mask);
        for (FolderEntry entry; search.next(entry);) {
            // A link to a file is taken as that file, unless it leads into a trash.
            if (entry.is_file && !(entry.is_link && rules.trash.holds(folder + entry.name)))
                files.push_back({folder + entry.name, mask.codec});
        }
    }
    // Name order across the types too, so IMG_0002.png sits between IMG_0001.jpg and IMG_0003.jpg.
    std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
    if (!include_subfolders)
        return;

    FileIdentity identity;
    const bool known = file_identity(folder, identity);
    if (known)
        rules.open_folders.push_back(identity);
    FolderSearch search(folder, "*");
    for (FolderEntry entry; search.next(entry);) {
        if (!entry.is_directory || (entry.is_link && !rules.follow_links))
            continue;
        const std::string sub_folder = folder + entry.name + "/";
        FileIdentity sub_identity;
        if (file_identity(sub_folder, sub_identity) &&
            (std::find(rules.open_folders.begin(), rules.open_folders.end(), sub_identity) !=
                 rules.open_folders.end() ||
             rules.trash.is_trash(sub_identity)))
            continue;
        // A link may lead into a trash as well as onto one.
        if (entry.is_link && rules.trash.holds(sub_folder))
            continue;
        collect(sub_folder, true, rules, files);
    }
    if (known)
        rules.open_folders.pop_back();
}

// A folder named by the user, or picked: taken as what it leads to, unless that is or lies in a trash.
void search_folder(const std::string& folder, bool include_subfolders, std::span<const CollectionMask> masks,
                   bool follow_links, TrashFolders& trash, FileList& files)
{
    if (trash.holds(folder))
        return;
    SearchRules rules{masks, follow_links, trash, {}};
    collect(folder, include_subfolders, rules, files);
}

// Leaves out, from first on, each file that an entry before it already is
// (the same device and inode), or with a path already there where it cannot
// be examined.
void take_each_once(FileList& files, std::size_t first)
{
    std::set<std::pair<unsigned long long, unsigned long long>> identities;
    std::unordered_set<std::string> paths;
    const auto repeated = [&](const FileEntry& entry) {
        FileIdentity identity;
        if (file_identity(entry.path, identity))
            return !identities.emplace(identity.device, identity.inode).second;
        return !paths.insert(entry.path).second;
    };
    const auto from = files.begin() + static_cast<std::ptrdiff_t>(first);
    files.erase(std::remove_if(from, files.end(), repeated), files.end());
}

}  // namespace

std::vector<CollectionMask> collection_masks(const FormatTable& codecs, const TypeSelection& types)
{
    std::vector<CollectionMask> masks;
    for (std::size_t codec = 0; codec < codecs.size(); ++codec) {
        const FormatRow& row = codecs[codec];
        if (!types.takes(codec))
            continue;
        for (const std::string_view extension : row.extensions)
            masks.push_back({std::string("*").append(extension), codec});
    }
    return masks;
}

std::optional<std::size_t> codec_for_path(const FormatTable& codecs, const std::string& path)
{
    std::string extension = extension_part(path);
    // The table's extensions are compared exactly, so they must be lower case. The cast is needed
    // because tolower is undefined for negative values other than EOF.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t codec = 0; codec < codecs.size(); ++codec) {
        const auto& known = codecs[codec].extensions;
        if (std::find(known.begin(), known.end(), extension) != known.end())
            return codec;
    }
    return std::nullopt;
}

std::optional<std::size_t> codec_for_content(const FormatTable& codecs, std::span<const std::uint8_t> file,
                                             std::optional<std::size_t> named)
{
    const std::span<const std::uint8_t> head = file.first(std::min(file.size(), signature_bytes));
    // Signatures may overlap (an AVIF may also name the HEIF brand mif1): the name settles a tie.
    const auto knows = [&](std::size_t codec) { return codecs[codec].looks_like && codecs[codec].looks_like(head); };
    if (named && *named < codecs.size() && knows(*named))
        return named;
    for (std::size_t codec = 0; codec < codecs.size(); ++codec) {
        if (knows(codec))
            return codec;
    }
    return std::nullopt;
}

void DateiSuche(const std::string& folder, bool include_subfolders, std::span<const CollectionMask> masks,
                FileList& files, bool follow_links)
{
    TrashFolders trash;
    const std::size_t first = files.size();
    search_folder(folder, include_subfolders, masks, follow_links, trash, files);
    take_each_once(files, first);
}

void collect_selection(std::span<const std::string> sources, bool include_subfolders,
                       std::span<const CollectionMask> masks, const FormatTable& codecs, FileList& files,
                       bool follow_links)
{
    TrashFolders trash;
    const std::size_t first = files.size();
    for (const std::string& source : sources) {
        if (source.empty())
            continue;
        if (directory_exists(source))
            search_folder(source.back() == '/' ? source : source + "/", include_subfolders, masks, follow_links, trash,
                          files);
        else if (!trash.holds(source))
            files.push_back({source, codec_for_path(codecs, source), true});
    }
    take_each_once(files, first);
}

}  // namespace fv
