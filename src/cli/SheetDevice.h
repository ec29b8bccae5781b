#pragma once
// The device the tool prints its sheets on, chosen by where they go: a printer queue (one job of
// every page, handed over whole at the end), a PDF file (one file of every page), or picture files
// (each page drawn band by band into a file of its own as soon as it ends: sheet.png, then
// sheet-2.png, ...). Every file is one of the run's files, put in place only once all is done.

#include <cstddef>
#include <memory>
#include <optional>

#include "PrintSupport.h"
#include "ProgressLine.h"
#include "printing/Printer.h"

struct OutputKind;
struct RecordingLog;
struct SheetOptions;
class PendingFile;
class RunFiles;

class SheetDevice {
 public:
  // Opens the device; a file output's first file (--output) is sheetFile, one of files, made before
  // any work. A batch's later pages are added to files as they are written.
  SheetDevice(const SheetOptions& options, RunFiles& files, PendingFile* sheetFile);
  ~SheetDevice();
  SheetDevice(const SheetDevice&) = delete;
  SheetDevice& operator=(const SheetDevice&) = delete;

  TPrinter& Printer() { return printer_; }

  // Told, before the first page, how many pages the job has: for picture files, refuses a later
  // page's name that leads to a file the run already reads or writes (RefuseLaterPagesOnOneFile).
  void ExpectPages(std::size_t pages) const;

  // Each page of a sheet job is drawn on the printer between these two. writing is told how the
  // writing of a picture file goes.
  void StartPage();
  void EndPage(const ToolProgress& progress);
  // Ends the job: a printer's is handed over whole, a PDF's file is made whole. Raises Exception
  // when no page was printed.
  void Finish();

  // Writes a job that the printer ran on its own (the test page) into the file, for picture files.
  void WriteEndedJob(const ToolProgress& progress);

  // Whether the pages go to numbered picture files.
  bool WritesPictureFiles() const { return recording_ != nullptr; }

  // Pages ended so far.
  int Pages() const { return pages_; }

 private:
  void WriteRecordedPage(const ToolProgress& progress);

  const SheetOptions& options_;
  RunFiles& files_;
  PendingFile* firstFile_ = nullptr;
  PendingFile* lastPageFile_ = nullptr;      // the file of the page written last, for picture files
  const OutputKind* pictureKind_ = nullptr;  // for picture files
  // For picture files: the page to write comes from here, drawn band by band as it is written,
  // at its place on the whole paper.
  std::shared_ptr<RecordingLog> recording_;
  PageGeometry paper_;
  TPrinter printer_;
  std::optional<DocumentScope> document_;
  int pages_ = 0;
};
