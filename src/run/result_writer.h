// Writing a run's results into their folders, one after the other in list
// order, never onto a source of the run.
#pragma once

#include "platform/folder_search.h"
#include "run/file_collection.h"
#include "run/file_job.h"
#include "run/run_settings.h"

#include <ctime>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace fv {

class OpenFolder;

class ResultWriter {
public:
    // naming is the settings' with the pattern the run's names take; sources
    // are every original of the run, started when the run began.
    ResultWriter(const RunSettings& settings, Naming naming, const FileList& sources, const timespec& started);

    // Writes one prepared result, or raises its failure where a run of one
    // file after the other would have met it.
    void commit(const std::string& entry, const PreparedResult& result, const std::string& size_label);

private:
    using IdentityKey = std::pair<unsigned long long, unsigned long long>;

    void replace(const std::string& entry, const PreparedResult& result);
    void refuse_sources(const std::string& entry, const OpenFolder& folder, const std::string& name,
                        const std::string& output) const;
    void claim_name(const std::string& entry, const std::string& output);
    void tidy(const OpenFolder& folder);

    const RunSettings& settings_;
    Naming naming_;
    timespec started_;
    std::unordered_map<std::string, std::string> claimed_;  // names that hold a size, and whose they are
    std::map<IdentityKey, std::string> sources_;
    std::set<IdentityKey> tidied_;
};

}  // namespace fv
