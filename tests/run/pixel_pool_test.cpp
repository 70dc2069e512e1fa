#include "run/pixel_pool.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace fv {
namespace {

// Waits, without a clock, until done says so.
template <class Done>
void until(Done done)
{
    while (!done())
        std::this_thread::yield();
}

// A large photo that waits for room is not passed by smaller ones that
// would fit before it: the largest, which asked first, is let in first.
TEST(PixelPool, SharesAreLetInInTheOrderTheyAsked)
{
    PixelPool pool(100);
    std::optional<PixelPool::Share> first(std::in_place, pool, 60);
    std::atomic<bool> small_in{false};
    std::thread large([&] {
        const PixelPool::Share share(pool, 60);
        // Held until the small one is in too, so that the pool shows both.
        until([&] { return small_in.load(); });
    });
    until([&] { return pool.waiting() == 1; });
    std::int64_t in_use_when_small_in = -1;
    std::thread small([&] {
        const PixelPool::Share share(pool, 30);
        // The large share is counted already: it was let in before this one.
        in_use_when_small_in = pool.in_use();
        small_in = true;
    });
    // The small share would fit beside the first, but waits behind the large one.
    until([&] { return pool.waiting() == 2 || pool.in_use() == 90; });
    EXPECT_EQ(pool.in_use(), 60);
    first.reset();
    large.join();
    small.join();
    EXPECT_EQ(in_use_when_small_in, 90);
    EXPECT_EQ(pool.in_use(), 0);
}

TEST(PixelPool, AShareLargerThanThePoolWaitsForAnEmptyPoolAndCancellingWakesTheRest)
{
    PixelPool pool(100);
    std::optional<PixelPool::Share> held(std::in_place, pool, 10);
    std::atomic<bool> huge_in{false}, done{false};
    std::thread huge([&] {
        const PixelPool::Share share(pool, 500);
        huge_in = true;
        until([&] { return done.load(); });
    });
    until([&] { return pool.waiting() == 1; });
    EXPECT_FALSE(huge_in);
    held.reset();
    until([&] { return huge_in.load(); });
    std::atomic<bool> refused{false};
    std::thread after([&] {
        try {
            const PixelPool::Share share(pool, 1);
        } catch (const Error&) {
            refused = true;
        }
    });
    until([&] { return pool.waiting() == 1; });
    pool.cancel();
    after.join();
    done = true;
    huge.join();
    EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace fv
