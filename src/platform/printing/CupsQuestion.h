#pragma once
// A question to the printing system asked on a thread of its own, so that whoever asks never waits
// for a scheduler that is slow or does not answer (the connection's timeouts bound the thread, not
// the asker). The thread shares the answer with the question; a question dropped before its answer
// leaves the thread to finish on its own, and the answer goes with it.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

template <typename Answer>
class CupsQuestion {
 public:
  // Asks ask() at once; answered, when given, is called on the question's thread as soon as the
  // answer (or the failure) is there, unless the question has been dropped by then. It must not
  // block: it only tells the asker, e.g. by posting to the asker's event loop.
  explicit CupsQuestion(std::function<Answer()> ask, std::function<void()> answered = {})
      : shared_(std::make_shared<Shared>()) {
    shared_->Answered = std::move(answered);
    std::thread([shared = shared_, ask = std::move(ask)] {
      std::optional<Answer> answer;
      std::exception_ptr failure;
      try {
        answer.emplace(ask());
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard lock(shared->Mutex);
      shared->Value = std::move(answer);
      shared->Failure = failure;
      shared->Done = true;
      shared->Ready.notify_all();
      if (shared->Answered) shared->Answered();
    }).detach();
  }

  // Drops the question: the thread is not waited for, and answered is no longer called. Once this
  // returns, no call of answered is running.
  ~CupsQuestion() {
    const std::lock_guard lock(shared_->Mutex);
    shared_->Answered = nullptr;
  }
  CupsQuestion(const CupsQuestion&) = delete;
  CupsQuestion& operator=(const CupsQuestion&) = delete;

  bool Done() const {
    const std::lock_guard lock(shared_->Mutex);
    return shared_->Done;
  }

  // Waits at most timeout for the answer; whether it is there.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->Mutex);
    return shared_->Ready.wait_for(lock, timeout, [this] { return shared_->Done; });
  }

  // The answer, waiting for it if need be; raises what asking raised.
  Answer& Wait() {
    std::unique_lock lock(shared_->Mutex);
    shared_->Ready.wait(lock, [this] { return shared_->Done; });
    if (shared_->Failure) std::rethrow_exception(shared_->Failure);
    return *shared_->Value;
  }

 private:
  struct Shared {
    std::mutex Mutex;
    std::condition_variable Ready;
    bool Done = false;
    std::optional<Answer> Value;
    std::exception_ptr Failure;
    std::function<void()> Answered;
  };

  std::shared_ptr<Shared> shared_;
};
