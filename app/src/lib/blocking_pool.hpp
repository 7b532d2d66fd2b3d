// A small pool of threads for blocking work: a thread is started when work arrives and none is
// idle, up to a cap; beyond the cap work waits in arrival order. Idle threads stay for reuse.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "corvane_lib/host.hpp"

namespace corvane_lib {

class BlockingPool final : public Executor {
 public:
  explicit BlockingPool(size_t max_threads);
  // Waits for the queued and running work, then joins every thread.
  ~BlockingPool() override;
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Throws std::system_error when no thread exists and none can be started. An exception that
  // escapes a closure is swallowed: it never ends the thread or the program.
  void post(std::function<void()> work) override;

  size_t thread_count() const;

  // Returns once no work is queued or running (work posted meanwhile is waited for too).
  void wait_idle();

 private:
  void worker_loop() noexcept;

  const size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace corvane_lib
