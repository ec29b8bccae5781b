#pragma once
// A stdio stream on a pending file, for the writers whose encoders write through one (libjpeg, the
// PNG encoder). It is opened on a duplicate of the file's descriptor, so that closing it leaves the
// pending file open for its commit.

#include <cstdio>

class PendingFile;

class PendingStream {
 public:
  // EFCreateError for the file's final name, with the system's reason, when it cannot be had.
  explicit PendingStream(PendingFile& file);
  // Closes the stream if Close has not, its errors unheard: an error is already on its way.
  ~PendingStream();
  PendingStream(const PendingStream&) = delete;
  PendingStream& operator=(const PendingStream&) = delete;

  std::FILE* Get() const { return stream_; }
  // Writes out what the stream holds and closes it; EFCreateError with the system's reason when
  // that fails (a full disk).
  void Close();

 private:
  PendingFile& file_;
  std::FILE* stream_ = nullptr;
};
