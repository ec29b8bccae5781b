#pragma once
// Errors that reach the user. Each carries the exact text the error box shows;
// the subclasses let callers and tests tell the kinds apart.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The file errors carry, besides the window's exact text, why the system refused the file ("No
// space left on device", "is a directory"); the command line shows it after the message, the window
// does not.
class EFileError : public Exception {
 public:
  EFileError(const std::string& message, std::string reason)
      : Exception(message), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// "Cannot open file %s"
class EFOpenError : public EFileError {
 public:
  explicit EFOpenError(const std::string& fileName, std::string reason = std::string());
};

// "Cannot create file %s"
class EFCreateError : public EFileError {
 public:
  explicit EFCreateError(const std::string& fileName, std::string reason = std::string());
};

// The system's text for an errno value, for the reason of a file error.
std::string SystemReason(int errorNumber);

// "Stream read error": a file that ends inside its headers or colour table.
class EReadError : public Exception {
 public:
  EReadError();
};

// "Bitmap image is not valid", or a more specific reason for pictures we refuse on purpose.
class EInvalidGraphic : public Exception {
 public:
  EInvalidGraphic();
  explicit EInvalidGraphic(const std::string& message) : Exception(message) {}
};

// "Picture too large: W x H pixels": more pixels than one bitmap may hold, or than the memory
// budget leaves room for (then EOverBudget carries the same words first). The one place the text
// is written; callers tell this refusal apart by its type.
std::string PictureTooLargeText(std::int64_t width, std::int64_t height);
class EPictureTooLarge : public EInvalidGraphic {
 public:
  EPictureTooLarge(std::int64_t width, std::int64_t height)
      : EInvalidGraphic(PictureTooLargeText(width, height)) {}
};

// "Picture claims W x H pixels, more than its N bytes of data can hold": a header whose size the
// file's data cannot back.
class EPictureUnbacked : public EInvalidGraphic {
 public:
  EPictureUnbacked(std::int64_t width, std::int64_t height, std::uint64_t fileBytes);
};

// "JPEG error #%d" with libjpeg's message code. The window shows just that; libjpeg's own text for
// the code comes along for the command-line tool, which has room to say more.
class EJPEG : public Exception {
 public:
  explicit EJPEG(int messageCode, std::string libraryText = std::string());
  int Code() const { return code_; }
  const std::string& LibraryText() const { return libraryText_; }

 private:
  int code_;
  std::string libraryText_;
};

// The printer device's own messages.
inline constexpr const char* kNoDefaultPrinter = "There is no default printer currently selected";
inline constexpr const char* kPrinterNotValid = "Printer selected is not valid";
inline constexpr const char* kPrintingInProgress = "Printing in progress";
inline constexpr const char* kNotPrinting = "Printer is not currently printing";

// Printer errors: one of the messages above, or what the printer system said.
class EPrinter : public Exception {
 public:
  explicit EPrinter(const std::string& message) : Exception(message) {}
};

// "Printer selected is not valid", followed by ": detail" when there is one.
[[noreturn]] void ThrowPrinterNotValid(const std::string& detail = std::string());

// "Division by zero": raised wherever an integer division would divide by zero.
class EDivByZero : public Exception {
 public:
  EDivByZero();
};

// "Out of memory"
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory();
};

// Integer division truncating toward zero that raises EDivByZero instead of trapping.
int Div(long long numerator, long long denominator);
