#include "run/size_rules.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

namespace fv {
namespace {

SizeRule percent(int p) { return {Percentage{p}, false, {}}; }

SizeRule fixed(bool x_on, std::int32_t x, bool y_on, std::int32_t y)
{
    return {Lengths{x_on ? std::optional(x) : std::nullopt, y_on ? std::optional(y) : std::nullopt}, false, {}};
}

TEST(SizeRules, Table)
{
    struct Case {
        SizeRule settings;
        std::int32_t sw, sh;
        TargetSize expected;
    };
    const Case cases[] = {
        {percent(50), 4000, 3000, {2000, 1500}},
        {percent(99), 101, 101, {99, 99}},
        {percent(1), 150, 150, {1, 1}},
        {fixed(true, 800, false, 600), 4000, 3000, {800, 600}},
        {fixed(false, 800, true, 600), 4000, 3000, {800, 600}},
        {fixed(true, 800, true, 800), 4000, 3000, {800, 800}},
        {fixed(true, 8000, false, 0), 400, 300, {8000, 6000}},  // fixed lengths may enlarge
        // A side that would vanish stays one pixel wide.
        {percent(50), 1, 500, {1, 250}},
        {percent(1), 50, 50, {1, 1}},
        {fixed(true, 10, false, 0), 4000, 3, {10, 1}},
        // Products beyond 32 bits are taken in 64 bits.
        {fixed(true, 32768, false, 0), 70000, 70000, {32768, 32768}},
        // A source without pixels keeps its empty result.
        {percent(50), 0, 0, {0, 0}},
        {fixed(true, 800, true, 600), 0, 0, {800, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(target_size(c.settings, c.sw, c.sh), c.expected) << c.sw << "x" << c.sh;
}

TEST(SizeRules, OnlyShrinkKeepsTheSourceSizeInsteadOfEnlarging)
{
    struct Case {
        SizeRule settings;
        TargetSize expected;
    };
    const Case cases[] = {
        {fixed(true, 800, false, 0), {400, 300}},    // wider than the source
        {fixed(false, 0, true, 600), {400, 300}},    // higher
        {fixed(true, 200, true, 900), {400, 300}},   // one side would grow
        {fixed(true, 200, false, 0), {200, 150}},    // shrinking is untouched
        {fixed(true, 400, true, 300), {400, 300}},   // the same size
        {percent(50), {200, 150}},
    };
    for (const Case& c : cases) {
        SizeRule settings = c.settings;
        settings.only_shrink = true;
        EXPECT_EQ(target_size(settings, 400, 300), c.expected) << c.expected.width << "x" << c.expected.height;
    }
}

TEST(SizeRules, OneFixedLengthOnAnEmptySourceIsADivisionByZero)
{
    EXPECT_THROW(target_size(fixed(true, 800, false, 0), 0, 0), Error);
    EXPECT_THROW(target_size(fixed(false, 0, true, 600), 0, 0), Error);
}

}  // namespace
}  // namespace fv
