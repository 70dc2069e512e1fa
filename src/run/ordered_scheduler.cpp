/*
 * Runs one job per list entry on worker threads while a caller takes the entries in order. take
 * moves the start of the window, work claims what pick finds in it, and both signal through
 * changed_. mutex_ guards the flags and counters they share; workers run their jobs outside it.
 */
#include "run/ordered_scheduler.h"

#include <algorithm>
#include <chrono>

namespace fv {

OrderedScheduler::OrderedScheduler(std::vector<std::uintmax_t> sizes, unsigned workers,
                                   std::function<void(std::size_t)> job, std::function<void()> on_stop)
    : sizes_(std::move(sizes)), job_(std::move(job)), on_stop_(std::move(on_stop)),
      look_ahead_(2 * std::size_t{workers} + 2), started_(sizes_.size(), false), finished_(sizes_.size(), false),
      unstarted_(sizes_.size())
{
    threads_.reserve(workers);
    try {
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back([this] { work(); });
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a thread that is
        // still joinable would end the process.
        stop();
        throw;
    }
}

OrderedScheduler::~OrderedScheduler() { stop(); }

bool OrderedScheduler::take(std::size_t index, const std::function<bool()>& stop_requested)
{
    if (threads_.empty()) {
        if (stop_requested && stop_requested())
            return false;
        job_(index);
        return true;
    }
    std::unique_lock lock(mutex_);
    taking_ = index;
    changed_.notify_all();
    while (!finished_[index]) {
        if (!stop_requested) {
            changed_.wait(lock);
            continue;
        }
        // stop_requested runs unlocked, so that workers can record finished jobs meanwhile. A
        // signal sent in that gap is missed, but the wait below ends after 50 ms and the flag is
        // read again.
        lock.unlock();
        const bool stop = stop_requested();
        lock.lock();
        if (stop)
            return false;
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

void OrderedScheduler::work()
{
    for (;;) {
        std::size_t index = no_entry;
        {
            std::unique_lock lock(mutex_);
            // Picking and claiming happen under one hold of the lock, so no two workers get the
            // same entry.
            changed_.wait(lock, [&] {
                index = pick();
                return stopping_ || index != no_entry || unstarted_ == 0;
            });
            if (stopping_ || index == no_entry)
                return;
            started_[index] = true;
            --unstarted_;
        }
        job_(index);
        std::lock_guard lock(mutex_);
        finished_[index] = true;
        changed_.notify_all();
    }
}

// The largest entry within reach that no worker has yet.
std::size_t OrderedScheduler::pick() const
{
    // With 3 workers the window is 8 entries from taking_. Equal sizes go to the earlier entry.
    std::size_t best = no_entry;
    const std::size_t end = std::min(sizes_.size(), taking_ + look_ahead_);
    for (std::size_t i = taking_; i < end; ++i) {
        if (!started_[i] && (best == no_entry || sizes_[i] > sizes_[best]))
            best = i;
    }
    return best;
}

// The order matters: joining before stopping_ is set and on_stop_ has woken blocked jobs could
// wait forever.
void OrderedScheduler::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (on_stop_)
        on_stop_();
    for (std::thread& thread : threads_)
        thread.join();
}

}  // namespace fv
