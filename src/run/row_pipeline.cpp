/*
 * Passes rows to a sink on a second thread through a ring, and counts working threads against the
 * machine's cores. The filling side counts rows without a lock and publishes them in batches;
 * take_rows copies them out in order and reports its count back, which frees their slots. finish
 * has to run first for the last rows to reach the sink, as the destructor drops what is left.
 */
#include "run/row_pipeline.h"

#include <algorithm>
#include <cstring>

namespace fv {

namespace {

// The threads of jobs and their helpers at work in this process.
std::atomic<unsigned> threads_in_work{0};

unsigned cores() noexcept
{
    static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

}  // namespace

// thread_ is the last member, so the ring, mutex and counters exist before take_rows touches them.
RowPipeline::RowPipeline(std::size_t row_bytes, RowSink& next)
    : row_bytes_(row_bytes), next_(next), rows_(slots * row_bytes), thread_([this] { take_rows(); })
{
}

RowPipeline::~RowPipeline()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        dropping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::uint8_t* RowPipeline::next_row() noexcept
{
    // The slot is free once the sink has the row that was there before.
    if (added_ - seen_taken_ >= slots) {
        // Hands over even a part batch, so the thread has rows to take and the wait below can end.
        publish(false);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return added_ - taken_ < slots; });
        seen_taken_ = taken_;
    }
    return slot(added_);
}

void RowPipeline::add_row(const std::uint8_t* row) noexcept
{
    std::uint8_t* own = next_row();
    if (row != own)
        std::memcpy(own, row, row_bytes_);
    ++added_;
    if (added_ % batch == 0)
        publish(false);
}

void RowPipeline::publish(bool last) noexcept
{
    {
        std::lock_guard lock(mutex_);
        published_ = added_;
        ending_ = ending_ || last;
        seen_taken_ = taken_;
    }
    changed_.notify_all();
}

void RowPipeline::finish() noexcept
{
    if (!thread_.joinable())
        return;
    publish(true);
    thread_.join();
}

void RowPipeline::take_rows() noexcept
{
    std::size_t taken = 0;
    for (;;) {
        std::size_t ready = 0;
        {
            std::unique_lock lock(mutex_);
            // Reported only once the whole round is copied, as a slot that counts as taken may be
            // overwritten.
            taken_ = taken;
            changed_.notify_all();
            changed_.wait(lock, [&] { return dropping_ || published_ > taken || ending_; });
            if (dropping_ || (ending_ && published_ == taken))
                return;
            ready = published_;
        }
        for (; taken < ready; ++taken) {
            std::uint8_t* row = next_.next_row();
            std::memcpy(row, slot(taken), row_bytes_);
            next_.add_row(row);
        }
    }
}

SpareCore::Job::Job() noexcept { threads_in_work.fetch_add(1, std::memory_order_relaxed); }

SpareCore::Job::~Job() { threads_in_work.fetch_sub(1, std::memory_order_relaxed); }

SpareCore::SpareCore() noexcept
{
    unsigned busy = threads_in_work.load(std::memory_order_relaxed);
    while (busy < cores()) {
        // A failed exchange reloads busy, so the limit is checked again: with 8 cores, 7 busy
        // gives the last one, 8 gives none.
        if (threads_in_work.compare_exchange_weak(busy, busy + 1, std::memory_order_relaxed)) {
            taken_ = true;
            return;
        }
    }
}

SpareCore::~SpareCore()
{
    if (taken_)
        threads_in_work.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace fv
