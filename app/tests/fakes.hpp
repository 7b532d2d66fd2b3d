// Test doubles for the platform side of the command core.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane_lib/host.hpp"

namespace corvane_test {

struct Event {
  std::string name;
  std::string payload;
};

class RecordingHost final : public corvane_lib::Host {
 public:
  void emit(std::string_view event, std::string payload_json) noexcept override {
    std::lock_guard lock(mutex_);
    events_.push_back(Event{std::string(event), std::move(payload_json)});
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The `done` values of the recorded payloads, in recording order.
  std::vector<uint64_t> done_values() const {
    std::vector<uint64_t> out;
    for (const auto& e : events()) out.push_back(nlohmann::json::parse(e.payload).at("done"));
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Where a test responder's answers land; wait() blocks until the first answer.
class Answers {
 public:
  void add(corvane_lib::Reply reply) {
    {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
    }
    cv_.notify_all();
  }
  std::optional<corvane_lib::Reply> wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, limit, [&] { return !replies_.empty(); })) return std::nullopt;
    return replies_.front();
  }
  size_t count() const {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<corvane_lib::Reply> replies_;
};

class TestResponder final : public corvane_lib::Responder {
 public:
  explicit TestResponder(std::shared_ptr<Answers> answers) : answers_(std::move(answers)) {}
  void answer(corvane_lib::Reply reply) override { answers_->add(std::move(reply)); }

 private:
  std::shared_ptr<Answers> answers_;
};

// Holds posted work until the test runs it, so a test decides what happens in between.
class ManualExecutor final : public corvane_lib::Executor {
 public:
  void post(std::function<void()> work) override { queue_.push_back(std::move(work)); }
  size_t pending() const { return queue_.size(); }
  void run_all() {
    while (!queue_.empty()) {
      auto work = std::move(queue_.front());
      queue_.pop_front();
      work();
    }
  }

 private:
  std::deque<std::function<void()>> queue_;
};

class RefusingExecutor final : public corvane_lib::Executor {
 public:
  void post(std::function<void()>) override { throw std::runtime_error("no thread"); }
};

}  // namespace corvane_test
