/*
 * Points descriptor 2 at an in-memory file for the object's lifetime, so that output from C code
 * is caught too, and hands it back as one line.
 */
#include "decoders/LibraryMessages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Enough for any library's complaint about one file; the rest is left unread.
constexpr std::size_t kMostBytesKept = 4096;

}  // namespace

LibraryMessages::LibraryMessages() {
  std::fflush(stderr);
  capture_ = ::memfd_create("vignel-library-messages", MFD_CLOEXEC);
  if (capture_ < 0) return;
  // The copy is numbered 3 or higher, so it cannot land on a closed standard descriptor.
  kept_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (kept_ < 0 || ::dup2(capture_, 2) < 0) {
    if (kept_ >= 0) ::close(kept_);
    ::close(capture_);
    kept_ = capture_ = -1;
  }
}

LibraryMessages::~LibraryMessages() {
  if (kept_ < 0) return;
  std::fflush(stderr);
  ::dup2(kept_, 2);
  ::close(kept_);
  ::close(capture_);
}

std::string LibraryMessages::Text() const {
  if (capture_ < 0) return std::string();
  std::fflush(stderr);
  std::string raw(kMostBytesKept, '\0');
  // Reading at offset 0 leaves the shared file position alone, so later messages still append.
  const ssize_t got = ::pread(capture_, raw.data(), raw.size(), 0);
  raw.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  std::string joined;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\n', start);
    if (end == std::string::npos) end = raw.size();
    // Blank lines add nothing: "a\n\nb\n" becomes "a; b".
    if (end > start) joined += (joined.empty() ? "" : "; ") + raw.substr(start, end - start);
    start = end + 1;
  }
  return joined;
}
