/*
 * Turns folders and file names into the list of images to work on, each tied to a codec by its
 * index in the format table. Masks built from the chosen types drive a recursive folder search,
 * whose finds are merged with directly named files and stripped of repeated paths. Codecs are
 * picked here by mask or extension; a separate check picks one by a file's first bytes.
 */
#include "run/file_collection.h"

#include "platform/folder_search.h"
#include "platform/make_directory.h"
#include "run/output_paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_set>

namespace fv {

namespace {

// Needs folder to end in "/", since names are appended directly. open_folders is a stack of the
// folders between the start and this one, shared by the whole recursion; each call leaves it as it
// found it.
void collect(const std::string& folder, bool include_subfolders, std::span<const CollectionMask> masks, FileList& files,
             std::vector<FileIdentity>& open_folders)
{
    // Marks where this folder's finds begin, so the sort leaves the entries of earlier folders in
    // place.
    const std::size_t first = files.size();
    for (const CollectionMask& mask : masks) {
        FolderSearch search(folder, mask.mask);
        for (FolderEntry entry; search.next(entry);) {
            if (entry.is_file)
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
        open_folders.push_back(identity);
    FolderSearch search(folder, "*");
    for (FolderEntry entry; search.next(entry);) {
        if (!entry.is_directory)
            continue;
        const std::string sub_folder = folder + entry.name + "/";
        FileIdentity sub_identity;
        // Only folders still open are compared: a link in a/b back to a is skipped, which ends the
        // loop, while two sibling links to one folder are both followed.
        if (file_identity(sub_folder, sub_identity) &&
            std::find(open_folders.begin(), open_folders.end(), sub_identity) != open_folders.end())
            continue;
        collect(sub_folder, true, masks, files, open_folders);
    }
    // Popped only if pushed; otherwise the parent's identity would be lost.
    if (known)
        open_folders.pop_back();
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

std::optional<std::size_t> codec_for_content(const FormatTable& codecs, const std::string& path,
                                             std::optional<std::size_t> named)
{
    std::uint8_t head[signature_bytes];
    std::size_t got = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // read may deliver less than asked, so it is repeated until the buffer is full, the file ends
    // or an error other than an interruption occurs.
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Signatures may overlap (an AVIF may also name the HEIF brand mif1): the name settles a tie.
    const auto knows = [&](std::size_t codec) {
        // Only the bytes actually read are passed, so a check must cope with a short or empty
        // span. A row without a check matches nothing.
        return codecs[codec].looks_like && codecs[codec].looks_like(std::span(head, got));
    };
    if (named && *named < codecs.size() && knows(*named))
        return named;
    for (std::size_t codec = 0; codec < codecs.size(); ++codec) {
        if (knows(codec))
            return codec;
    }
    return std::nullopt;
}

void DateiSuche(const std::string& folder, bool include_subfolders, std::span<const CollectionMask> masks,
                FileList& files)
{
    std::vector<FileIdentity> open_folders;
    collect(folder, include_subfolders, masks, files, open_folders);
}

void collect_selection(std::span<const std::string> sources, bool include_subfolders,
                       std::span<const CollectionMask> masks, const FormatTable& codecs, FileList& files)
{
    FileList found;
    for (const std::string& source : sources) {
        // An empty name has no last character for back() to look at below.
        if (source.empty())
            continue;
        // "photos" is searched as "photos/". Whatever is not an existing folder is listed as a
        // file, even if no codec reads it.
        if (directory_exists(source))
            DateiSuche(source.back() == '/' ? source : source + "/", include_subfolders, masks, found);
        else
            found.push_back({source, codec_for_path(codecs, source)});
    }
    // Paths are compared as text and the first mention keeps its place and codec: "a.jpg" and
    // "./a.jpg" both stay. Entries already in files before the call are not compared.
    std::unordered_set<std::string> taken;
    for (FileEntry& entry : found) {
        // insert copies the path into the set before the entry is moved away.
        if (taken.insert(entry.path).second)
            files.push_back(std::move(entry));
    }
}

}  // namespace fv
