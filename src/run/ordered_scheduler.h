// Work on the entries of a list on several threads, for a caller that takes
// the finished entries strictly in list order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fv {

// Workers run a job for each entry, never more than a few entries ahead of
// the caller, so memory stays bounded: at most one entry per worker in work
// and a few finished ones waiting for their turn. Within that reach the
// largest entry goes first, so that a large one near the end of the list does
// not leave the other cores idle while it alone is worked on. Without workers
// each job runs on the caller's thread when its turn comes.
class OrderedScheduler {
public:
    static constexpr std::size_t no_entry = static_cast<std::size_t>(-1);

    // sizes[i] is the size of entry i. job(index) does an entry's work and
    // keeps its outcome itself; it must not throw. on_stop is called when the
    // scheduler ends, before it waits for running jobs, so that they can be
    // woken from any wait of theirs.
    OrderedScheduler(std::vector<std::uintmax_t> sizes, unsigned workers, std::function<void(std::size_t)> job,
                     std::function<void()> on_stop = {});
    ~OrderedScheduler();
    OrderedScheduler(const OrderedScheduler&) = delete;
    OrderedScheduler& operator=(const OrderedScheduler&) = delete;

    // Waits until entry index's job has run; the caller takes the entries in
    // list order. stop_requested is asked before a job starts and every 50 ms
    // while waiting; false when it said to stop.
    bool take(std::size_t index, const std::function<bool()>& stop_requested);

private:
    void work();
    std::size_t pick() const;
    void stop();

    const std::vector<std::uintmax_t> sizes_;
    const std::function<void(std::size_t)> job_;
    const std::function<void()> on_stop_;
    const std::size_t look_ahead_;
    std::vector<bool> started_;
    std::vector<bool> finished_;
    std::size_t unstarted_;
    std::size_t taking_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

}  // namespace fv
