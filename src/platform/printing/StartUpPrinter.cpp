/*
 * Acts as one printer backed by either the default queue or a PDF file. The question for the
 * default queue is created on construction, and the first call that needs a printer waits for its
 * answer and settles on one of the two. While on the file, Settle can ask again, and a queue found
 * then takes the file's place.
 */
#include "printing/StartUpPrinter.h"

#include <utility>

#include "graphics/Errors.h"
#include "printing/CupsQuestion.h"
#include "printing/SystemPrinter.h"

namespace {

// The default queue; null when there is none; EPrinter when the printing system cannot be asked.
std::unique_ptr<PrinterBackend> FindDefaultQueue() {
  const std::string name = DefaultSystemPrinterName();
  if (name.empty()) return nullptr;
  return MakeSystemPrinter(name, PageSetup{});
}

}  // namespace

StartUpPrinter::StartUpPrinter(std::string pdfFileName)
    : pdfFileName_(std::move(pdfFileName)), finding_(std::make_unique<Question>(FindDefaultQueue)) {}

StartUpPrinter::~StartUpPrinter() = default;

std::string StartUpPrinter::Name() const { return Current().Name(); }

PageGeometry StartUpPrinter::Geometry() { return Current().Geometry(); }

std::int64_t StartUpPrinter::PrintCopyBytes(int width, int height) const {
  return Current().PrintCopyBytes(width, height);
}

std::unique_ptr<PrintJob> StartUpPrinter::StartJob(const std::string& title,
                                                   const std::function<void()>& abortCheck) {
  return Current().StartJob(title, abortCheck);
}

bool StartUpPrinter::OnFile() const {
  // Called for its effect: until a backend is settled, a null queue_ would not yet mean the file.
  Current();
  return queue_ == nullptr;
}

std::string StartUpPrinter::Settle() {
  if (file_ != nullptr) {
    if (finding_ == nullptr) {
      finding_ = std::make_unique<Question>(FindDefaultQueue);
      waited_ = false;
    }
    // Only the first check of a new question may wait, for up to kAskWait; later ones just look
    // whether it is done, so a slow printing system does not delay every call.
    const bool answered = waited_ ? finding_->Done() : finding_->WaitFor(kAskWait);
    waited_ = true;
    if (answered) TakeAnswer();
  } else {
    Current();
  }
  // The reason is handed out once and cleared, so the next call returns an empty string unless a
  // new one was set.
  return std::exchange(why_, std::string());
}

PrinterBackend& StartUpPrinter::Current() const {
  if (queue_ == nullptr && file_ == nullptr) TakeAnswer();
  return queue_ != nullptr ? *queue_ : *file_;
}

// Takes the question's answer, waiting for it: the queue when there is one, else the file.
void StartUpPrinter::TakeAnswer() const {
  // This reason stands when the answer is a null queue; an EPrinter replaces it with its own text.
  std::string why = kNoDefaultPrinter;
  if (finding_ == nullptr) finding_ = std::make_unique<Question>(FindDefaultQueue);
  try {
    queue_ = std::move(finding_->Wait());
  } catch (const EPrinter& error) {
    why = error.what();
  }
  // The question is used up whether it succeeded or failed, and a null finding_ is what makes
  // Settle ask anew.
  finding_.reset();
  if (queue_ != nullptr) {
    file_.reset();
    why_.clear();
    return;
  }
  // A repeated question that finds no queue keeps the existing file printer and records no reason
  // again.
  if (file_ != nullptr) return;
  file_ = MakePdfFilePrinter(pdfFileName_);
  why_ = why;
}
