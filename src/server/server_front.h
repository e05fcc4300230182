// The server's HTTP front: accepts connections, reads requests within their deadlines and
// limits, hands each whole request to the router on a pool of handler threads (a handler may wait
// on the store) and writes the answer. Many connections on few threads: a slow or idle client
// holds a socket and a little memory, never a thread.
#pragma once

#include "server/server_router.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace server {

struct FrontOptions {
    std::string host = "127.0.0.1";
    int port = 8080;                 // 0: any free port
    std::int64_t headerSeconds = 10; // a request's line and headers, from its first byte
    std::int64_t bodySeconds = 30;   // its body, from the end of its headers
    std::int64_t idleSeconds = 60;   // a connection waiting for its (next) request
    std::int64_t writeSeconds = 30;  // an answer to go out
    int connectionsPerAddress = 64;  // open connections from one address
    int maxConnections = 10000;      // open connections in all (held under the process's fd limit)
    std::size_t maxBodyBytes = 512 * 1024;
    // Handlers that may all wait on the store at once; on two cores more only cost wake-ups
    // (under 256 kept-alive clients reading a board: 4 threads 23,500 answers a second, p99
    // 18 ms; 8 threads 21,500; 16 threads 17,900 and 24 ms).
    int handlerThreads = 4;
};

// Serves router until stop is set, then finishes the answers in progress. False when it cannot
// listen (the reason printed on standard error); prints "listening on URL" once it does.
bool RunFront(const FrontOptions& options, const Router& router, std::atomic<bool>& stop);

} // namespace server
