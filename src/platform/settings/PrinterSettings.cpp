/*
 * Keeps settings per printer queue as a thin layer over KeyFile. Read loads the whole file, the
 * value methods work on that copy in memory, and Write puts it back under the name it was read
 * from. Queue names pass through GroupOf on the way to a group, and Queues turns groups back into
 * names with QueueOf, so the two must stay matched: a change to the escaping in one needs its
 * counterpart in the other.
 */
#include "settings/PrinterSettings.h"

#include <glib.h>

#include <cstdio>
#include <utility>

#include "settings/ConfigFolder.h"

namespace {

constexpr std::string_view kGroupPrefix = "Printer ";

constexpr const char* kHeadComment =
    "Printer settings of Vignel Sheet, read by vignel and vignelsheet: one group per printer\n"
    "queue, [Printer NAME]. Lengths are in millimetres (or inches, with \"in\").\n"
    "  OffsetAcross, OffsetDown  move everything printed right and down (negative: left, up)\n"
    "  ScaleAcross, ScaleDown    the length the printer prints over the length asked, from\n"
    "                            0.9 to 1.1 (0.996: a 10 in line prints 9.96 in)\n"
    "See vignelsheet(1), CALIBRATION.";

bool Escaped(unsigned char byte, bool escapeHighBytes) {
  // '%' is escaped because it starts an escape: otherwise a queue named a%5B would come back as
  // a[.
  return byte == '%' || byte == '[' || byte == ']' || byte < 0x20 || byte == 0x7f ||
         (escapeHighBytes && byte >= 0x80);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string PrinterSettings::DefaultFileName() { return ConfigFolder() + "/printers.conf"; }

PrinterSettings PrinterSettings::Read(const std::string& fileName) {
  KeyFile file = KeyFile::Read(fileName);
  // A file that says nothing about itself (a new one) says what it is when it is written.
  if (file.HeadComment().empty()) file.SetHeadComment(kHeadComment);
  return PrinterSettings(fileName, std::move(file));
}

std::vector<std::string> PrinterSettings::Queues() const {
  std::vector<std::string> queues;
  for (const std::string& group : file_.Groups()) {
    std::string queue = QueueOf(group);
    if (!queue.empty()) queues.push_back(std::move(queue));
  }
  return queues;
}

std::optional<std::string> PrinterSettings::Value(const std::string& queue,
                                                  const std::string& key) const {
  return file_.Value(GroupOf(queue), key);
}

void PrinterSettings::SetValue(const std::string& queue, const std::string& key,
                               const std::string& value) {
  file_.SetValue(GroupOf(queue), key, value);
}

void PrinterSettings::RemoveValue(const std::string& queue, const std::string& key) {
  file_.RemoveKey(GroupOf(queue), key);
}

void PrinterSettings::Write() const { file_.Write(fileName_); }

std::string PrinterSettings::GroupOf(const std::string& queue) {
  // A name that is not UTF-8 has its high bytes escaped too, since a group name must be text.
  const bool escapeHighBytes =
      !g_utf8_validate(queue.data(), static_cast<gssize>(queue.size()), nullptr);
  std::string group(kGroupPrefix);
  for (const char c : queue) {
    const auto byte = static_cast<unsigned char>(c);
    if (!Escaped(byte, escapeHighBytes)) {
      group += c;
      continue;
    }
    // Room for '%', two digits and the closing NUL. The byte is unsigned, so %02X gives exactly
    // two digits, as in %5B for '['.
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02X", byte);
    group += escape;
  }
  return group;
}

std::string PrinterSettings::QueueOf(const std::string& group) {
  // The bare prefix holds no queue name, so it is treated like a foreign group, and Queues leaves
  // both out.
  if (group.size() <= kGroupPrefix.size() ||
      group.compare(0, kGroupPrefix.size(), kGroupPrefix) != 0)
    return {};
  std::string queue;
  for (std::size_t i = kGroupPrefix.size(); i < group.size(); ++i) {
    // A '%' without two hex digits after it, as a group typed by hand may have, stands for itself.
    // With them, %5B gives 5 * 16 + 11 = 91, which is '['.
    if (group[i] == '%' && i + 2 < group.size() && HexValue(group[i + 1]) >= 0 &&
        HexValue(group[i + 2]) >= 0) {
      queue += static_cast<char>(HexValue(group[i + 1]) * 16 + HexValue(group[i + 2]));
      i += 2;
    } else {
      queue += group[i];
    }
  }
  return queue;
}
