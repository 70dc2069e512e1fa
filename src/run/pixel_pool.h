// The pixels the files in work may take together, so that many small files
// declaring huge pictures cannot take the machine between them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace fv {

class PixelPool {
public:
    explicit PixelPool(std::int64_t limit) : limit_(limit) {}
    PixelPool(const PixelPool&) = delete;
    PixelPool& operator=(const PixelPool&) = delete;

    // Wakes every waiting share with a failure; the run is ending.
    void cancel();

    // The most pixels the shares held at once so far, and what they hold now.
    std::int64_t peak();
    std::int64_t in_use();
    // The shares waiting for their pixels.
    std::size_t waiting();

    // What one file takes while it is in work: waits until the shares that
    // asked before it have theirs and its pixels fit beside the other files'
    // (at once when no other file holds any, so a file larger than the pool
    // still gets its turn), and gives them back when it ends. Throws
    // run_cancelled once the pool is cancelled.
    class Share {
    public:
        Share(PixelPool& pool, std::int64_t pixels);
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        // Gives back what the file no longer needs, down to pixels; never waits.
        void shrink_to(std::int64_t pixels);

    private:
        PixelPool& pool_;
        std::int64_t pixels_;
    };

private:
    void take(std::int64_t pixels);
    void give_back(std::int64_t pixels);

    const std::int64_t limit_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::int64_t in_use_ = 0;
    std::int64_t peak_ = 0;
    // Shares are let in in the order they asked, so that a large one is not
    // passed again and again by smaller ones that fit first.
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
    std::size_t waiting_ = 0;
    bool cancelled_ = false;
};

}  // namespace fv
