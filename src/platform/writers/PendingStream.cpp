/*
 * Wraps a duplicate descriptor in stdio; callers need Close to learn of a failed last flush.
 */
#include "writers/PendingStream.h"

#include <unistd.h>

#include <cerrno>

#include "writers/PendingFile.h"

PendingStream::PendingStream(PendingFile& file) : file_(file) {
  const int fd = ::dup(file.Descriptor());
  if (fd < 0) file.Fail(errno);
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    file.Fail(error);
  }
}

PendingStream::~PendingStream() {
  if (stream_ != nullptr) std::fclose(stream_);
}

void PendingStream::Close() {
  std::FILE* stream = stream_;
  // Cleared first: even a failed fclose ends the stream, so the destructor must not close it
  // again.
  stream_ = nullptr;
  if (stream != nullptr && std::fclose(stream) != 0) file_.Fail(errno);
}
