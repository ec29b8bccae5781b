/*
 * Carries step counts from the work to one terminal line: ReportedRows reports each row it hands
 * on, StageSteps adds the stage's name, and ProgressLine prints a text only when it differs from
 * the one shown.
 */
#include "ProgressLine.h"

#include <algorithm>
#include <ostream>
#include <utility>

ProgressSteps StageSteps(const ToolProgress& progress, const char* stage) {
  if (!progress) return {};
  // progress is held by reference and stage by pointer, so both must outlive the returned
  // function.
  return
      [&progress, stage](std::int64_t done, std::int64_t total) { progress(stage, done, total); };
}

ProgressLine::ProgressLine(std::ostream& terminal, std::chrono::milliseconds quietFor, Clock clock)
    : terminal_(terminal), clock_(std::move(clock)), showFrom_(clock_() + quietFor) {}

void ProgressLine::Step(const char* stage, std::int64_t done, std::int64_t total) {
  if (total <= 0 || clock_() < showFrom_) return;
  const std::int64_t percent = std::clamp<std::int64_t>(done * 100 / total, 0, 100);
  const std::string text =
      std::string("vignelsheet: ") + stage + "... " + std::to_string(percent) + "%";
  if (text == shown_) return;
  // The carriage return goes back to the start of the line; spaces cover a longer text before.
  terminal_ << '\r' << text
            << std::string(shown_.size() > text.size() ? shown_.size() - text.size() : 0, ' ');
  shown_ = text;
  if (done >= total) End();
  terminal_.flush();
}

void ProgressLine::End() {
  if (shown_.empty()) return;
  terminal_ << '\n';
  terminal_.flush();
  shown_.clear();
}

const std::uint32_t* ReportedRows::Row(int y) {
  const std::uint32_t* row = rows_.Row(y);
  // y counts from 0, so the last of 40 rows reports 40 of 40, the step at which ProgressLine ends
  // its line.
  if (progress_) progress_(y + 1, rows_.Height());
  return row;
}
