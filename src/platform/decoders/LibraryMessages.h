#pragma once
// libpng and libtiff, under Qt's readers, print their own complaints straight to the standard error
// ("libpng error: Read Error", "TIFFFillStrip: Read error at scanline 4294967295"), without the
// program's name and beside the program's own message. While an object of this class lives, what
// is written to the standard error is kept instead, for the reader to fold into its message.

#include <string>

class LibraryMessages {
 public:
  LibraryMessages();
  ~LibraryMessages();
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

  // What the libraries wrote so far, its lines joined by "; " (empty when nothing, or when the
  // standard error could not be taken over).
  std::string Text() const;

 private:
  int kept_ = -1;     // the real standard error, put back at the end
  int capture_ = -1;  // the memory file that stands in for it
};
