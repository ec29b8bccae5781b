#include "decoders/PictureDevice.h"

#include "decoders/PictureFile.h"
#include "graphics/Errors.h"

// Unbuffered, as QBuffer is: readData then reads at pos(), which QIODevice's read-ahead buffer
// would otherwise leave behind the device's own place.
PictureDevice::PictureDevice(PictureFile& file) : file_(file) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 PictureDevice::size() const { return static_cast<qint64>(file_.Size()); }

qint64 PictureDevice::readData(char* data, qint64 maxSize) {
  try {
    return static_cast<qint64>(file_.ReadAt(static_cast<std::uint64_t>(pos()),
                                            reinterpret_cast<std::uint8_t*>(data),
                                            static_cast<std::size_t>(maxSize)));
  } catch (const EReadError&) {
    // Qt's readers take -1 as the device's failure and say so in their own message.
    return -1;
  }
}
