// The hall's web side: the API under /api/v1/, the same data as plain HTML pages, rate limits and
// one log line per request.
#pragma once

#include "server/server_store.h"
#include "server/server_verify.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace server {

struct Config {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db = "hall.db";
    std::string dataDir;
    std::string playDir; // the browser build served under /play/ ("": none, no Watch links)
    std::string self;    // this program, for the verifier children
    int workers = 1;     // verifying threads of this process
    std::int64_t leaseSeconds = 300;
    Limits limits;
    int submitsPerMinute = 6; // per address and per key
    int submitBurst = 20;
    std::int64_t addressBytesPerDay = 16 << 20; // recording bytes stored per address a day (0: any)
    std::int64_t keepRefusedSeconds = 7 * 86400; // a refused run's recording is kept this long
    int testHoldMs = 0; // test-only: each verification holds its run this much longer
    // Who else may read /metrics ("any", an address prefix); empty: loopback clients only.
    std::string metricsFrom;
    // A request's headers must all arrive within headerSeconds of its first byte, its body within
    // bodySeconds of its headers; a kept-alive connection is closed after idleSeconds unused.
    std::int64_t headerSeconds = 10, bodySeconds = 30, idleSeconds = 60;
    int connectionsPerAddress = 64; // open connections from one address
    int maxConnections = 10000;     // in all (kept under the process's descriptor limit)
};

// Serves until stop is set (then finishes the requests in progress). Returns false when it
// cannot listen (and says why on standard error); prints "listening on URL" once it does. Sets
// stop when it returns. Wakes the verifying workers through
// wake on every new run.
bool Serve(const Config& config, Store& store, std::vector<ZoneSetName> zoneSets,
           std::atomic<bool>& stop, const std::function<void()>& wake);

} // namespace server
