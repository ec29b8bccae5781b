#pragma once
// The window's printer from its start until the user picks one in Printer Setup: the system's
// default queue, looked for on a thread of its own while the window starts, so that the window
// never waits for the printing system to appear. Where the printing system cannot be reached or
// has no default queue (the package only recommends CUPS), "Print to File (PDF)" stands in, as
// Qt's own print dialog starts on a file, and the system is asked again between compositions
// until a default queue appears; that queue is then kept, failing or not.

#include <chrono>
#include <memory>
#include <string>

#include "printing/Printer.h"

template <typename Answer>
class CupsQuestion;

class StartUpPrinter final : public PrinterBackend {
 public:
  // pdfFileName: where the stand-in writes, as Printer Setup's "Print to File (PDF)" would.
  explicit StartUpPrinter(std::string pdfFileName);
  ~StartUpPrinter() override;

  // The first use waits for the printing system's answer, within its timeouts.
  std::string Name() const override;
  PageGeometry Geometry() override;
  std::int64_t PrintCopyBytes(int width, int height) const override;
  std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                     const std::function<void()>& abortCheck) override;

  // Between compositions, never within one (a composition reads the geometry many times): while
  // the file stands in, takes the default queue if one has appeared. Returns, once, why the file
  // stands in (the printing system's error, or "There is no default printer currently selected");
  // afterwards, and while a queue is current, empty.
  std::string Settle();
  // Whether the file stands in.
  bool OnFile() const;
  const std::string& PdfFileName() const { return pdfFileName_; }

  // How long Settle waits for the printing system; an answer that takes longer is taken at a
  // later Settle, which meanwhile does not wait again.
  static constexpr std::chrono::milliseconds kAskWait{1000};

 private:
  using Question = CupsQuestion<std::unique_ptr<PrinterBackend>>;
  PrinterBackend& Current() const;
  void TakeAnswer() const;

  std::string pdfFileName_;
  mutable std::unique_ptr<Question> finding_;
  mutable bool waited_ = false;  // Settle has waited kAskWait on finding_ already
  mutable std::unique_ptr<PrinterBackend> queue_;
  mutable std::unique_ptr<PrinterBackend> file_;
  mutable std::string why_;  // not yet handed out by Settle
};
