#include "colour/RowHandOff.h"

#include <cstddef>
#include <system_error>
#include <utility>

namespace {
// Below this much picture a second thread costs more than it saves.
constexpr std::size_t kLeastBytesForTwo = std::size_t{1} << 20;
}  // namespace

RowHandOff::RowHandOff(Work work) : work_(std::move(work)) {}

RowHandOff::~RowHandOff() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void RowHandOff::Hand(int first, int count) {
  if (count <= 0) return;
  {
    const std::lock_guard lock(mutex_);
    queued_.push_back({first, count});
  }
  if (worker_.joinable()) {
    changed_.notify_all();
    return;
  }
  try {
    worker_ = std::thread([this] { Serve(); });
  } catch (const std::system_error&) {
    // No thread to be had: the work is done here and now instead.
    std::deque<Batch> batches;
    {
      const std::lock_guard lock(mutex_);
      batches.swap(queued_);
    }
    for (const Batch& batch : batches) work_(batch.first, batch.count);
  }
}

void RowHandOff::Finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.empty() && !busy_; });
}

void RowHandOff::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
    // Closing still works off what was handed over: the rows are the caller's picture.
    if (queued_.empty()) return;
    const Batch batch = queued_.front();
    queued_.pop_front();
    busy_ = true;
    lock.unlock();
    work_(batch.first, batch.count);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

void WorkRowsInTwo(int height, std::size_t rowBytes, const RowHandOff::Work& work) {
  if (height <= 0) return;
  const int half = height / 2;
  if (half == 0 || rowBytes * static_cast<std::size_t>(height) < kLeastBytesForTwo ||
      std::thread::hardware_concurrency() < 2) {
    work(0, height);
    return;
  }
  RowHandOff other(work);
  other.Hand(0, half);
  work(half, height - half);
  other.Finish();
}
