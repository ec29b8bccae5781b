#pragma once
// The printer device. TPrinter is the program's printer object: page geometry of the current
// printer, one print job at a time with its one page, and a canvas on that page. Where the pages go
// is decided by a PrinterBackend: the system's printers through CUPS, a PDF file, or a capture
// device for tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/Canvas.h"

struct BITMAPINFOHEADER;

// GetDeviceCaps indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// What an HDC stands for: a device that answers capability queries and takes DIB transfers.
class DeviceContext {
 public:
  virtual ~DeviceContext() = default;
  virtual int GetDeviceCaps(int index) = 0;
  // The whole DIB (srcWidth x srcHeight from (srcX, srcY)) scaled into (x, y, x + width, y +
  // height). Returns the number of scan lines drawn, 0 on failure.
  virtual int StretchDIBits(int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                            int srcHeight, const void* bits, const BITMAPINFOHEADER* info,
                            unsigned usage, std::uint32_t rop) = 0;
};

int GetDeviceCaps(HDC dc, int index);
int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFOHEADER* info, unsigned usage,
                  std::uint32_t rop);

// Page geometry in device pixels, as the device reports it.
struct PageGeometry {
  int DpiX = 0;
  int DpiY = 0;
  int PageWidth = 0;  // printable area
  int PageHeight = 0;
  int PhysicalWidth = 0;  // whole sheet
  int PhysicalHeight = 0;
  int OffsetX = 0;  // sheet's left edge to the printable area
  int OffsetY = 0;
  bool operator==(const PageGeometry&) const = default;
};

// One open job and its one page: a canvas target in device pixels with the origin at the top left
// of the printable area.
class PrintJob : public CanvasTarget {
 public:
  // Draws a packed DIB scaled into dest; false when the transfer failed.
  virtual bool DrawDib(const TRect& dest, const BITMAPINFOHEADER& info, const void* bits) = 0;
  // Closes the page and starts the job's next one, blank, of the same size. A device that takes
  // one page per job raises EPrinter.
  virtual void NewPage();
  // Where the open page is to be cut (the cut lines' bounding box), in device pixels, and how far
  // its pictures reach past that on every side; a page never told is cut at the paper's edge.
  // Only a device that writes it down (a PDF) keeps it.
  virtual void MarkTrim(const TRect& trim, int bleedPixels);
  // Closes the page and the job and hands it to the printer system (EPrinter when that fails).
  virtual void Finish() = 0;
  // Drops the job; nothing reaches the printer. Never throws.
  virtual void Abort() noexcept = 0;
};

class PrinterBackend {
 public:
  virtual ~PrinterBackend() = default;
  // The name shown to the user ("Print to File (PDF)", a CUPS queue name, ...).
  virtual std::string Name() const = 0;
  // Current geometry; EPrinter when the device cannot be reached ("Printer selected is not valid").
  virtual PageGeometry Geometry() = 0;
  // Opens a job titled title (empty: the default name). abortCheck, when set, is to be called while
  // pages are handed to the printer system so that the window can keep painting.
  virtual std::unique_ptr<PrintJob> StartJob(const std::string& title,
                                             const std::function<void()>& abortCheck) = 0;
  // Bytes of its own the back end holds at the most while a DIB of width x height pixels is drawn
  // on its page (a decoded copy, a file writer's copies), besides the DIB: what the memory budget
  // must have for printing, asked before the work. One decoded copy unless it says otherwise.
  virtual std::int64_t PrintCopyBytes(int width, int height) const;
};

class TPrinter final : public DeviceContext {
 public:
  // Without a back end there is no printer: every query raises
  // "There is no default printer currently selected".
  explicit TPrinter(std::unique_ptr<PrinterBackend> backend = nullptr);
  ~TPrinter() override;
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Makes another printer current (the printer setup dialog's OK). Not while printing.
  void SetBackend(std::unique_ptr<PrinterBackend> backend);
  PrinterBackend* Backend() const { return backend_.get(); }

  int PageWidth();
  int PageHeight();
  // The back end's PrintCopyBytes.
  std::int64_t PrintCopyBytes(int width, int height) const;
  // A handle for GetDeviceCaps, in or out of a job.
  HDC Handle();

  // "Printing in progress" when a job is open.
  void BeginDoc();
  // "Printer is not currently printing" when none is open. The job is closed even when handing it
  // over fails; the error then propagates.
  void EndDoc();
  // Closes the open job's page and starts its next one; "Printer is not currently printing" when
  // none is open.
  void NewPage();
  // Drops the open job, if any. Never throws.
  void Abort() noexcept;
  // Tells the open job where its page is to be cut (PrintJob::MarkTrim); nothing without one.
  void MarkTrim(const TRect& trim, int bleedPixels = 0);
  bool Printing() const { return job_ != nullptr; }

  // One canvas for the program's life: pen settings made in one job hold in the next.
  TCanvas& Canvas() { return canvas_; }

  // The document name of the next jobs; empty gives the platform's default.
  std::string Title;
  // Called while a job's page is handed to the printer system.
  void SetAbortCheck(std::function<void()> check) { abortCheck_ = std::move(check); }

  int GetDeviceCaps(int index) override;
  int StretchDIBits(int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                    int srcHeight, const void* bits, const BITMAPINFOHEADER* info, unsigned usage,
                    std::uint32_t rop) override;

 private:
  PrinterBackend& RequireBackend() const;

  std::unique_ptr<PrinterBackend> backend_;
  std::unique_ptr<PrintJob> job_;
  std::unique_ptr<CanvasTarget> page_;  // the open job's page as the canvas sees it
  bool closing_ = false;                // EndDoc is handing the job over
  std::function<void()> abortCheck_;
  TCanvas canvas_;
};
