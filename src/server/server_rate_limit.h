// Rate limits for submissions: a token bucket per address and per key.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace server {

// perMinute tokens a minute for each name, at most burst of them saved up.
class RateLimiter {
  public:
    RateLimiter(int perMinute, int burst) : perMinute_(perMinute), burst_(burst) {}
    // Takes a token for who; false when none is left.
    bool Allow(const std::string& who);

  private:
    struct Bucket {
        double tokens, last;
    };
    int perMinute_, burst_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

} // namespace server
