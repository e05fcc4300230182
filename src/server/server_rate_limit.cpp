#include "server/server_rate_limit.h"

#include <algorithm>
#include <chrono>

namespace server {

bool RateLimiter::Allow(const std::string& who) {
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::lock_guard lock(mutex_);
    // A flood of distinct names cannot grow the table without bound: past this it starts afresh.
    if (buckets_.size() > 100000) buckets_.clear();
    auto [it, fresh] = buckets_.try_emplace(who, Bucket{static_cast<double>(burst_), now});
    Bucket& b = it->second;
    if (!fresh) b.tokens = std::min<double>(burst_, b.tokens + (now - b.last) * perMinute_ / 60.0);
    b.last = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

} // namespace server
