#include "run/result_writer.h"

#include "messages/failures.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/make_directory.h"
#include "platform/result_record.h"
#include "platform/trash.h"
#include "run/name_pattern.h"
#include "run/output_paths.h"

namespace fv {

namespace {

void make_new_folder(const std::string& folder)
{
    // Another entry of the same folder may have made it a moment ago.
    if (directory_exists(folder))
        return;
    try {
        make_directory(folder);
    } catch (const Error& error) {
        // The failure names what is in the way (a file of that name), not the source.
        if (!directory_exists(folder))
            throw Error(error.cause(), folder + ": " + error.what());
    }
}

// The folders below the output folder that hold a result, made one after
// the other; none of them may be a link, as no result folder may.
void make_folders_below(const std::string& output_folder, const std::string& below)
{
    std::string folder = output_folder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::size_t from = 0;
    while (from < below.size()) {
        const std::size_t slash = below.find('/', from);
        if (slash == std::string::npos)
            break;
        folder += below.substr(from, slash - from);
        from = slash + 1;
        if (is_symbolic_link(folder))
            throw result_folder_is_link(folder);
        make_new_folder(folder);
        folder += '/';
    }
}

std::pair<unsigned long long, unsigned long long> key_of(const FileIdentity& identity)
{
    return {identity.device, identity.inode};
}

}  // namespace

ResultWriter::ResultWriter(const RunSettings& settings, Naming naming, const FileList& sources,
                           const timespec& started)
    : settings_(settings), naming_(std::move(naming)), started_(started)
{
    for (const FileEntry& source : sources) {
        FileIdentity identity;
        if (file_identity(source.path, identity))
            sources_.emplace(key_of(identity), source.path);
    }
}

void ResultWriter::commit(const std::string& entry, const PreparedResult& result, const std::string& size_label)
{
    if (settings_.replace)
        return replace(entry, result);
    const bool new_folder = naming_.output_mode == OutputMode::new_folder;
    const bool into_output_folder = naming_.output_mode == OutputMode::output_folder;
    const std::string folder_path = result_folder_path(naming_, entry);
    // A result folder that is a link (from an archive or a memory card)
    // could lead anywhere, onto originals too: it is never followed.
    if (new_folder) {
        if (is_symbolic_link(folder_path))
            throw result_folder_is_link(folder_path);
        make_new_folder(folder_path);
    }
    // The output folder itself was named, and is taken as what it leads to.
    const std::string below = into_output_folder ? directory_part(path_below(naming_.source_base, entry)) : "";
    if (into_output_folder)
        make_folders_below(naming_.output_folder, below);
    const bool refuse_links = new_folder || !below.empty();
    if (result.failure && result.failed_at == Stage::decode)
        std::rethrow_exception(result.failure);
    const std::string output = output_path(naming_, settings_.result_format, entry,
                                           {size_label, {result.seen_width, result.seen_height}}, settings_.language);
    claim_name(entry, output);
    const OpenFolder folder(folder_path, refuse_links ? OpenFolder::Links::refuse : OpenFolder::Links::follow);
    if (folder.is_link())
        throw result_folder_is_link(folder_path);
    if (!folder.is_open())
        throw Error(IoFailure::cannot_create, cannot_create_file_text(output));
    tidy(folder);
    const std::string name = file_name_part(output);
    refuse_sources(entry, folder, name, output);
    if (result.failure)
        std::rethrow_exception(result.failure);
    // Only an earlier result gives way, unless any file may: a user's own
    // picture of that name (an original in a folder named like the result
    // folder, klein_a.jpg of the user's) stays.
    const NameState state = name_state(folder, name);
    if (state == NameState::taken && !naming_.overwrite && !carries_result_record(folder, name))
        throw result_not_ours(entry, output);
    const bool recorded = write_file_atomically(folder, name, result.bytes, file_name_part(entry),
                                                state == NameState::free ? Existing::keep : Existing::replace);
    if (settings_.keep_times)
        copy_file_times(entry, folder, name);
    if (!recorded)
        list_result(folder, name);
}

// The result takes the source's place once the source is in the trash. It
// carries no record of a result: it is now the user's picture, a source for
// later runs.
void ResultWriter::replace(const std::string& entry, const PreparedResult& result)
{
    if (result.failure)
        std::rethrow_exception(result.failure);
    const std::string folder_path = directory_part(entry);
    const std::string output = output_path(naming_, settings_.result_format, entry);
    const OpenFolder folder(folder_path, OpenFolder::Links::follow);
    if (!folder.is_open())
        throw Error(IoFailure::cannot_create, cannot_create_file_text(output));
    tidy(folder);
    const std::string source = file_name_part(entry);
    const std::string name = file_name_part(output);
    // Where case does not count (a memory card), IMG_1.JPG as jpg is itself
    // under its new name. Any other entry of the name, a link that leads
    // nowhere too, refuses it while the original is still in place.
    FileIdentity own, other;
    if (name != source) {
        const NameState state = name_state(folder, name, &other);
        if (state == NameState::unusable)
            throw Error(IoFailure::cannot_create, cannot_create_file_text(output));
        if (state == NameState::taken && !(name_state(folder, source, &own) == NameState::taken && own == other)) {
            refuse_sources(entry, folder, name, output);
            throw result_name_exists(entry, output);
        }
    }
    replace_file(folder, source, name, result.bytes, settings_.keep_times, [&] { move_to_trash(entry); });
    unlist_result(folder, name);
}

// A result must never replace its own source or any other source of the
// run, whatever the name text or a link makes of the output path.
void ResultWriter::refuse_sources(const std::string& entry, const OpenFolder& folder, const std::string& name,
                                  const std::string& output) const
{
    FileIdentity target;
    if (!file_identity(folder, name, target))
        return;
    FileIdentity own;
    if (file_identity(entry, own) && own == target)
        throw overwrites_source(output);
    if (const auto other = sources_.find(key_of(target)); other != sources_.end())
        throw overwrites_other_source(entry, other->second, output);
}

// Names that hold a result's size are compared once they are known: a later
// result of a name taken fails, naming the earlier one's source.
void ResultWriter::claim_name(const std::string& entry, const std::string& output)
{
    if (!names_result_size(naming_.name_pattern))
        return;
    const auto [first, inserted] = claimed_.emplace(output, entry);
    if (!inserted)
        throw result_name_taken(entry, first->second, output);
}

// A run killed while writing leaves its temporary file; the next run that
// writes into the folder removes it, once.
void ResultWriter::tidy(const OpenFolder& folder)
{
    FileIdentity identity;
    if (file_identity(folder, ".", identity) && tidied_.insert(key_of(identity)).second) {
        remove_stale_temporaries(folder, started_);
        tidy_result_list(folder);
    }
}

}  // namespace fv
