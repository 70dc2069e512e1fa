/*
 * Counts pixels and allocates none: a Share takes its number when built and returns what is left
 * of it when destroyed. One mutex guards the counters, and changes wake all waiters, as only the
 * one whose ticket is served may go in.
 */
#include "run/pixel_pool.h"

#include "messages/failures.h"

#include <algorithm>

namespace fv {

void PixelPool::cancel()
{
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    freed_.notify_all();
}

void PixelPool::take(std::int64_t pixels)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    ++waiting_;
    freed_.wait(lock, [&] {
        // With limit 100 and 70 in use, 30 fits and 31 waits. Subtracting avoids an overflowing
        // sum; beside an oversized share the difference is negative.
        return cancelled_ || (ticket == serving_ && (in_use_ == 0 || pixels <= limit_ - in_use_));
    });
    --waiting_;
    // Thrown before anything is counted: the Share's constructor fails, so its destructor gives
    // nothing back.
    if (cancelled_)
        throw run_cancelled();
    in_use_ += pixels;
    peak_ = std::max(peak_, in_use_);
    ++serving_;
    lock.unlock();
    // The next in line may fit as well.
    freed_.notify_all();
}

std::int64_t PixelPool::peak()
{
    std::lock_guard lock(mutex_);
    return peak_;
}

std::int64_t PixelPool::in_use()
{
    std::lock_guard lock(mutex_);
    return in_use_;
}

std::size_t PixelPool::waiting()
{
    std::lock_guard lock(mutex_);
    return waiting_;
}

void PixelPool::give_back(std::int64_t pixels)
{
    {
        std::lock_guard lock(mutex_);
        in_use_ -= pixels;
    }
    freed_.notify_all();
}

PixelPool::Share::Share(PixelPool& pool, std::int64_t pixels) : pool_(pool), pixels_(pixels) { pool_.take(pixels_); }

PixelPool::Share::~Share() { pool_.give_back(pixels_); }

void PixelPool::Share::shrink_to(std::int64_t pixels)
{
    if (pixels >= pixels_)
        return;
    pool_.give_back(pixels_ - pixels);
    // Keeps the destructor from returning the same pixels twice.
    pixels_ = pixels;
}

}  // namespace fv
