// A window thread for a front end without a window: work posted from any thread runs on the one
// thread that calls run(), one item at a time, in posting order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "corvane_lib/host.hpp"

namespace corvane_lib {

class SerialLoop final : public Executor {
 public:
  void post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    wake_.notify_one();
  }

  // Runs posted work until stop() is called by one of them. A closure that throws does not end
  // the loop.
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        work();
      } catch (...) {
      }
      lock.lock();
    }
  }

  void stop() { stopped_ = true; }  // called on the loop's own thread

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
};

}  // namespace corvane_lib
