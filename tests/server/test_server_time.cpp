// The hall's rules that hang on the clock: the submission rate limiter's buckets fill again as
// time passes, and the "today" and "month" boards start where the calendar says.
#include "server/server_format.h"
#include "server/server_rate_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Asks the limiter for who until it allows, every 10 ms for at most 30 s; how long that took, or
// nothing when it never allowed.
std::optional<Clock::duration> WaitUntilAllowed(server::RateLimiter& limiter,
                                                const std::string& who, Clock::time_point since) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (limiter.Allow(who)) return Clock::now() - since;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

TEST(RateLimit, AnEmptiedBucketAllowsAgainOnceATokensTimeHasPassed) {
    // One token a second, two saved up.
    server::RateLimiter limiter(60, 2);
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(limiter.Allow("10.0.0.1"));
    EXPECT_TRUE(limiter.Allow("10.0.0.1"));
    EXPECT_FALSE(limiter.Allow("10.0.0.1"));
    const auto waited = WaitUntilAllowed(limiter, "10.0.0.1", start);
    ASSERT_TRUE(waited.has_value()) << "still refused after 30 s";
    // Not a moment before the second a token takes.
    EXPECT_GE(*waited, std::chrono::seconds(1));
}

TEST(RateLimit, TimeRefillsInProportionNotTheWholeBurstAtOnce) {
    // One token a second, five saved up: a second's wait gives back one, not five.
    server::RateLimiter limiter(60, 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.Allow("key")) << i;
    EXPECT_FALSE(limiter.Allow("key"));
    ASSERT_TRUE(WaitUntilAllowed(limiter, "key", Clock::now()).has_value());
    EXPECT_FALSE(limiter.Allow("key")) << "a second's refill allowed more than one request";
}

TEST(RateLimit, EachNameHasABucketOfItsOwn) {
    server::RateLimiter limiter(1, 1);
    EXPECT_TRUE(limiter.Allow("10.0.0.1"));
    EXPECT_FALSE(limiter.Allow("10.0.0.1"));
    EXPECT_TRUE(limiter.Allow("10.0.0.2"));
}

// Seconds since the epoch of a UTC date and time of day.
std::int64_t Utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                 int second = 0) {
    using namespace std::chrono;
    const sys_seconds t = sys_days{std::chrono::year{year} / month / day} + hours{hour} +
                          minutes{minute} + seconds{second};
    return t.time_since_epoch().count();
}

TEST(PeriodStart, MonthAndDayStartAtMidnightUtcOfTheirFirstSecond) {
    struct Case {
        const char* what;
        std::int64_t now, month, today;
    };
    const Case cases[] = {
        {"a month's first second", Utc(2024, 3, 1), Utc(2024, 3, 1), Utc(2024, 3, 1)},
        {"the previous month's last second", Utc(2024, 2, 29, 23, 59, 59), Utc(2024, 2, 1),
         Utc(2024, 2, 29)},
        {"a leap day", Utc(2024, 2, 29, 12), Utc(2024, 2, 1), Utc(2024, 2, 29)},
        {"a century that is no leap year", Utc(2100, 3, 1, 0, 0, 1), Utc(2100, 3, 1),
         Utc(2100, 3, 1)},
        {"a year's last second", Utc(2023, 12, 31, 23, 59, 59), Utc(2023, 12, 1),
         Utc(2023, 12, 31)},
        {"a year's first second", Utc(2024, 1, 1), Utc(2024, 1, 1), Utc(2024, 1, 1)},
        {"past 32-bit seconds", Utc(2038, 1, 19, 3, 14, 8), Utc(2038, 1, 1), Utc(2038, 1, 19)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::PeriodStart("month", c.now), c.month) << c.what;
        EXPECT_EQ(server::PeriodStart("today", c.now), c.today) << c.what;
        EXPECT_EQ(server::PeriodStart("all", c.now), 0) << c.what;
    }
}

TEST(PeriodStart, WithoutAGivenTimeItIsNow) {
    const std::int64_t before = server::PeriodStart("today", server::Now());
    const std::int64_t start = server::PeriodStart("today");
    // Unless midnight passed between the two calls.
    EXPECT_TRUE(start == before || start == before + 86400) << start;
    EXPECT_LE(server::PeriodStart("month"), start);
    EXPECT_GT(server::PeriodStart("month"), start - 31 * 86400);
}

} // namespace
