// Threads that run the handlers: a handler may wait on the store, and waits here, never on a
// thread that reads and writes connections.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class HandlerPool {
  public:
    HandlerPool(int threads, std::size_t queueLimit);
    ~HandlerPool() { Stop(); }
    HandlerPool(const HandlerPool&) = delete;
    HandlerPool& operator=(const HandlerPool&) = delete;

    // False when the queue is full.
    bool Post(std::function<void()> task);
    // Runs what is queued, then ends the threads.
    void Stop();

  private:
    void Run();

    std::size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace server
