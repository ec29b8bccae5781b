#include "decoders/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "graphics/Errors.h"

PictureFile::PictureFile(const std::string& fileName) : name_(fileName) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever. It is taken
  // off again once the file is known to be a regular one, where it changes nothing anyway.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw EFOpenError(fileName);
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd_);
    throw EFOpenError(fileName);
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

PictureFile::~PictureFile() { ::close(fd_); }

std::size_t PictureFile::Read(std::uint8_t* buffer, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = ::read(fd_, buffer + filled, count - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EReadError();
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

std::size_t PictureFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                                std::size_t count) const {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got =
        ::pread(fd_, buffer + filled, count - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EReadError();
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

void PictureFile::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw EReadError();
}

bool PictureFile::SeekTo(std::uint64_t offset) {
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::vector<std::uint8_t> PictureFile::ReadAll(std::uint64_t cap) {
  std::vector<std::uint8_t> data;
  try {
    data.resize(static_cast<std::size_t>(std::min(size_, cap)));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  // A file that shrank since it was opened gives what is left.
  data.resize(Read(data.data(), data.size()));
  return data;
}
