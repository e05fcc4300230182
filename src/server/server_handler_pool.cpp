/*
 * Runs posted tasks on a fixed set of threads that share one bounded queue, first in, first out,
 * under mutex_.
 */
#include "server/server_handler_pool.h"

namespace server {

HandlerPool::HandlerPool(int threads, std::size_t queueLimit) : queueLimit_(queueLimit) {
    threads_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

bool HandlerPool::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= queueLimit_ || stopping_) return false;
        queue_.push_back(std::move(task));
    }
    cv_.notify_one();
    return true;
}

void HandlerPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void HandlerPool::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Waking to an empty queue means stopping_ is set; while tasks remain they still run.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Run without the lock, so others can post meanwhile. A task must not throw: that would
        // end the process.
        task();
    }
}

} // namespace server
