// The record that marks a file as a result this program wrote, kept outside
// the picture's bytes so that a later run can leave its own results out of
// its sources while the results stay byte for byte what the encoder made.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

class OpenFolder;

// The extended attribute a result carries; its value is the source's file name.
inline constexpr const char* result_attribute = "user.fotos-verkleinern.result";
// Where the file system keeps no extended attributes (FAT memory cards, some
// network shares): a hidden list in the result's folder naming each result
// with its size and modification time, so that a file put there later under
// the same name is not taken for one.
inline constexpr const char* result_list_name = ".fotos-verkleinern-results";

// Gives an open file the attribute; false when the file system keeps none.
bool attach_result_record(int fd, std::string_view source_name);

// Adds the file name (just written in the folder, with its final times) to the folder's list.
void list_result(const OpenFolder& folder, const std::string& name);

// Takes the file name off the folder's list: a file of that name is no result now.
void unlist_result(const OpenFolder& folder, const std::string& name);

// Whether the file name inside the folder is one of our results: a regular
// file (a link is not one) with the attribute, or listed with its size and time.
bool carries_result_record(const OpenFolder& folder, const std::string& name);
// Drops from the folder's list the entries whose file is gone or is no longer
// what was listed, and a list too long to be read; once a run, before it
// writes into the folder, so that the list holds about the folder's results.
void tidy_result_list(const OpenFolder& folder);

// Tells the files that carry a record. Reads each folder's list once.
class ResultRecords {
public:
    bool is_result(const std::string& path);

private:
    struct Listed {
        std::uint64_t size = 0;
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        friend bool operator==(const Listed&, const Listed&) = default;
    };
    const std::multimap<std::string, Listed>& list_of(const std::string& folder);

    std::map<std::string, std::multimap<std::string, Listed>> lists_;
};

}  // namespace fv
