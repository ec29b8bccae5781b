#pragma once
// Small helpers the printing routines share: a print job that cannot be left open, and the
// zero-filled blocks a bitmap is fetched into before it is sent to the printer.

#include <cstddef>
#include <cstdint>
#include <memory>

class TPrinter;

// Opens a job on construction. Unless End() was reached, the destructor drops the job, so an error
// while drawing leaves no job open and nothing half-drawn goes to the printer.
class DocumentScope {
 public:
  explicit DocumentScope(TPrinter& printer);
  ~DocumentScope();
  DocumentScope(const DocumentScope&) = delete;
  DocumentScope& operator=(const DocumentScope&) = delete;

  // Closes the page and the job and hands it to the printer system.
  void End();

 private:
  TPrinter& printer_;
  bool ended_ = false;
};

// size bytes, all zero; EOutOfMemory ("Out of memory") when they cannot be had.
std::unique_ptr<std::uint8_t[]> AllocateZeroedBlock(std::size_t size);
