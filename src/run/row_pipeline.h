// Rows handed from a decoder to a sink on a thread of the sink's own.
#pragma once

#include "pixels/rows.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fv {

// A large picture's decoder makes the next rows while another core scales
// (and fans out) the last ones: the decoder fills rows of a small ring, the
// thread copies each into the sink's own row and adds it there, in order.
// The sink sees every row exactly as without the pipeline.
class RowPipeline final : public RowSink {
public:
    // Starts the sink's thread; throws std::system_error when there is none to be had.
    RowPipeline(std::size_t row_bytes, RowSink& next);
    // Drops the rows not yet taken (a decode that failed) and ends the thread.
    ~RowPipeline();
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    std::uint8_t* next_row() noexcept override;
    void add_row(const std::uint8_t* row) noexcept override;

    // Waits until the sink has taken every row added.
    void finish() noexcept;

private:
    void take_rows() noexcept;
    void publish(bool last) noexcept;
    std::uint8_t* slot(std::size_t row) noexcept { return rows_.data() + (row % slots) * row_bytes_; }

    // Rows in the ring, and how many the decoder adds before the thread is told.
    static constexpr std::size_t slots = 32;
    static constexpr std::size_t batch = 8;

    const std::size_t row_bytes_;
    RowSink& next_;
    std::vector<std::uint8_t> rows_;
    std::size_t added_ = 0;       // the decoder's alone
    std::size_t seen_taken_ = 0;  // the decoder's copy of taken_
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t published_ = 0;  // rows the thread may take
    std::size_t taken_ = 0;      // rows the sink has
    bool ending_ = false;        // no more rows come
    bool dropping_ = false;      // and those there are are not wanted
    std::thread thread_;
};

// The cores the run's jobs keep busy, so that a job takes a second thread
// only while a core would otherwise be idle.
class SpareCore {
public:
    // Takes one of the machine's cores for this thread's job, for as long as it lives.
    class Job {
    public:
        Job() noexcept;
        ~Job();
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;
    };

    // One more core for a job's helper when one is idle; false when none is.
    SpareCore() noexcept;
    ~SpareCore();
    SpareCore(const SpareCore&) = delete;
    SpareCore& operator=(const SpareCore&) = delete;
    explicit operator bool() const noexcept { return taken_; }

private:
    bool taken_ = false;
};

}  // namespace fv
