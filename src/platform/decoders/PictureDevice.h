#pragma once
// A PictureFile as a QIODevice, so that Qt's image readers read the one open file instead of
// opening its name again (a name Qt would re-encode, and so miss, when it is not UTF-8).

#include <QIODevice>

class PictureFile;

class PictureDevice final : public QIODevice {
 public:
  // Opened for reading at the file's first byte; file must outlive the device.
  explicit PictureDevice(PictureFile& file);

  bool isSequential() const override { return false; }
  qint64 size() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  PictureFile& file_;
};
