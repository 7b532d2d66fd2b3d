#include "blocking_pool.hpp"

#include <system_error>

namespace corvane_lib {

BlockingPool::BlockingPool(size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void BlockingPool::post(std::function<void()> work) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(work));
  // Start a thread when every existing one is busy with earlier work.
  if (idle_ < queue_.size() && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { worker_loop(); });
      return;
    } catch (const std::system_error&) {
      if (threads_.empty()) {
        queue_.pop_back();
        throw;
      }
      // Some thread exists: the work waits for it.
    }
  }
  lock.unlock();
  wake_.notify_one();
}

size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void BlockingPool::wait_idle() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return queue_.empty() && idle_ == threads_.size(); });
}

void BlockingPool::worker_loop() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        work();
      } catch (...) {
        // The closures of the command layer answer their own failures; nothing may end the thread.
      }
      work = nullptr;  // release what the closure holds before waiting again
      lock.lock();
      continue;
    }
    if (stopping_) return;
    ++idle_;
    if (idle_ == threads_.size()) settled_.notify_all();
    wake_.wait(lock);
    --idle_;
  }
}

}  // namespace corvane_lib
