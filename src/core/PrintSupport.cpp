#include "PrintSupport.h"

#include <new>

#include "graphics/Errors.h"
#include "printing/Printer.h"

DocumentScope::DocumentScope(TPrinter& printer) : printer_(printer) { printer_.BeginDoc(); }

DocumentScope::~DocumentScope() {
  if (!ended_) printer_.Abort();
}

void DocumentScope::End() {
  // EndDoc closes the job even when handing it over fails, so there is nothing left to drop.
  ended_ = true;
  printer_.EndDoc();
}

std::unique_ptr<std::uint8_t[]> AllocateZeroedBlock(std::size_t size) {
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]());
  if (!block) throw EOutOfMemory();
  return block;
}
