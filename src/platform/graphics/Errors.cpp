/*
 * Builds the texts the exceptions carry and does the checked integer division. The constructors
 * compose their message once and hand it to the base class; a file error's reason and the JPEG
 * library's text are moved into members of their own, so what() does not include them.
 */
#include "graphics/Errors.h"

#include <cstring>
#include <limits>
#include <utility>

EFOpenError::EFOpenError(const std::string& fileName, std::string reason)
    : EFileError("Cannot open file " + fileName, std::move(reason)) {}

EFCreateError::EFCreateError(const std::string& fileName, std::string reason)
    : EFileError("Cannot create file " + fileName, std::move(reason)) {}

std::string SystemReason(int errorNumber) {
  char buffer[256];
  // The GNU strerror_r, which may return a static string instead of filling the buffer.
  return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

EReadError::EReadError() : Exception("Stream read error") {}

EInvalidGraphic::EInvalidGraphic() : Exception("Bitmap image is not valid") {}

EJPEG::EJPEG(int messageCode, std::string libraryText)
    : Exception("JPEG error #" + std::to_string(messageCode)),
      code_(messageCode),
      libraryText_(std::move(libraryText)) {}

void ThrowPrinterNotValid(const std::string& detail) {
  // The parentheses matter: kPrinterNotValid is a plain character pointer, so ": " has to join
  // detail into a std::string before the two can be added.
  throw EPrinter(detail.empty() ? std::string(kPrinterNotValid)
                                : kPrinterNotValid + (": " + detail));
}

EDivByZero::EDivByZero() : Exception("Division by zero") {}

EOutOfMemory::EOutOfMemory() : Exception("Out of memory") {}

int Div(long long numerator, long long denominator) {
  // Tested before dividing, because an integer division by zero is undefined in C++ and cannot be
  // caught as an exception.
  if (denominator == 0) throw EDivByZero();
  // The quotient is taken in 64 bits and checked before it is narrowed: 3000000000 / 2 gives
  // 1500000000 and fits, 3000000000 / 1 throws. -7 / 2 gives -3.
  const long long quotient = numerator / denominator;
  // The callers' values are 32-bit; a quotient outside that range is an arithmetic overflow.
  if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min())
    throw Exception("Arithmetic overflow");
  return static_cast<int>(quotient);
}

std::string PictureTooLargeText(std::int64_t width, std::int64_t height) {
  return "Picture too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

EPictureUnbacked::EPictureUnbacked(std::int64_t width, std::int64_t height, std::uint64_t fileBytes)
    : EInvalidGraphic("Picture claims " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels, more than its " + std::to_string(fileBytes) +
                      " bytes of data can hold") {}
