#pragma once
// What the tool is doing, on a terminal, for runs long enough to leave its user wondering: one line
// on standard error, "vignelsheet: writing the sheet... 40%", rewritten in place as the work goes
// on and ended with a newline when the stage is done (or the run fails).

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>

#include "Progress.h"
#include "graphics/PixelRows.h"

// How far the tool's long work has come: the stage ("drawing the sheet") and done of total steps in
// it.
using ToolProgress = std::function<void(const char* stage, std::int64_t done, std::int64_t total)>;

// The steps of one stage told to progress; nothing when progress is empty.
ProgressSteps StageSteps(const ToolProgress& progress, const char* stage);

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Shows nothing before quietFor has passed since it was made, as short runs need no notice.
  ProgressLine(std::ostream& terminal, std::chrono::milliseconds quietFor,
               Clock clock = &std::chrono::steady_clock::now);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Step(const char* stage, std::int64_t done, std::int64_t total);
  // Ends a line that a stage left unfinished, so that what is written next starts a line.
  void End();

  ToolProgress Reporter() {
    return [this](const char* stage, std::int64_t done, std::int64_t total) {
      Step(stage, done, total);
    };
  }

 private:
  std::ostream& terminal_;
  Clock clock_;
  std::chrono::steady_clock::time_point showFrom_;
  std::string shown_;  // the text of the open line; empty when none is open
};

// Rows handed on from rows, progress told of each one handed: the writers ask for the rows of a
// picture one by one, and drawing them is the long part of writing a large sheet.
class ReportedRows final : public PixelRows {
 public:
  ReportedRows(PixelRows& rows, ProgressSteps progress)
      : rows_(rows), progress_(std::move(progress)) {}
  int Width() const override { return rows_.Width(); }
  int Height() const override { return rows_.Height(); }
  const std::uint32_t* Row(int y) override;

 private:
  PixelRows& rows_;
  ProgressSteps progress_;
};
