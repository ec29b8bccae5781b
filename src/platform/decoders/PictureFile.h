#pragma once
// Picture files as every reader opens them: only a regular file is read, and never more of it than
// the reader asks for. A FIFO, a device such as /dev/zero, or a directory is refused at once (it is
// opened without blocking and looked at before a byte is read), so a name that points at one can
// neither hang the program nor fill its memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PictureFile {
 public:
  // "Cannot open file %s" when the name cannot be opened or is not a regular file.
  explicit PictureFile(const std::string& fileName);
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // The file's size when it was opened.
  std::uint64_t Size() const { return size_; }
  const std::string& Name() const { return name_; }

  // Reads up to count bytes at the current position; fewer only at the end of the file. 0 at the
  // end. EReadError when the system fails the read.
  std::size_t Read(std::uint8_t* buffer, std::size_t count);
  // Back to the first byte, for a second pass over the same file.
  void Rewind();
  // To byte offset of the file; false when the system refuses it.
  bool SeekTo(std::uint64_t offset);
  // Up to count bytes from byte offset, leaving the position alone (for readers that keep their own
  // position, such as Qt's device); fewer only at the end of the file. EReadError when the system
  // fails the read.
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const;
  // The open descriptor, for libraries that map the file (libtiff); it stays this object's.
  int Descriptor() const { return fd_; }
  // The rest of the file, but never more than cap bytes; the bytes beyond are not read at all.
  // EOutOfMemory when the buffer cannot be had.
  std::vector<std::uint8_t> ReadAll(std::uint64_t cap);

 private:
  std::string name_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};
