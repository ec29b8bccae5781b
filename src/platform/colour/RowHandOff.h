#pragma once
// Work on a picture's rows on a second thread while the decoder goes on with the next ones. The
// decoder hands over each batch of rows it has finished; the work runs on them in the order handed
// over, and Finish (or the destructor) waits until all of it is done. A hand-off that is never
// handed anything starts no thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class RowHandOff {
 public:
  // work(first, count): rows first .. first + count - 1, each handed over once. It must not throw.
  using Work = std::function<void(int first, int count)>;

  explicit RowHandOff(Work work);
  ~RowHandOff();
  RowHandOff(const RowHandOff&) = delete;
  RowHandOff& operator=(const RowHandOff&) = delete;

  // Queues rows first .. first + count - 1 and returns at once.
  void Hand(int first, int count);
  // Returns once every row handed over has been worked on.
  void Finish();

 private:
  struct Batch {
    int first;
    int count;
  };
  void Serve();

  Work work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> queued_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread worker_;
};

// work(first, count) over rows 0 .. height - 1: the first half on a second thread, the rest on the
// caller's, returning when both are done. Small pictures are not worth a thread.
void WorkRowsInTwo(int height, std::size_t rowBytes, const RowHandOff::Work& work);
