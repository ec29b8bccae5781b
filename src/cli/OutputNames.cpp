/*
 * Builds the file names of numbered pages and finds names that clash. Both refusals throw and
 * change nothing on disk. The check of later pages takes its names from NumberedFileName, and
 * NumberedFilesPast reverses that pattern to recognise such names in a folder; in both directions
 * KindExtension decides where the number sits.
 */
#include "OutputNames.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "CommandLine.h"
#include "OutputKinds.h"
#include "RunFiles.h"
#include "SameFile.h"
#include "graphics/Errors.h"

std::string NumberedFileName(const std::string& fileName, std::size_t page) {
  if (page == 1) return fileName;
  const std::string extension = KindExtension(fileName);
  return fileName.substr(0, fileName.size() - extension.size()) + "-" + std::to_string(page) +
         extension;
}

void RefuseOverwritingOneself(const SheetOptions& options) {
  // With TestPage set no picture counts as an input, so only the two outputs are compared with
  // each other.
  for (const std::string& picture :
       options.TestPage ? std::vector<std::string>() : options.Pictures) {
    if (!options.OutputFile.empty() && SameFile(options.OutputFile, picture))
      throw Exception("--output " + options.OutputFile + " is the picture " +
                      (options.Pictures.size() > 1 ? picture + " " : std::string("")) +
                      "itself; the sheet would replace it");
    if (!options.VignelFile.empty() && SameFile(options.VignelFile, picture))
      throw Exception("--vignel " + options.VignelFile +
                      " is the picture itself; the vignel would replace it");
  }
  if (!options.OutputFile.empty() && !options.VignelFile.empty() &&
      SameFile(options.OutputFile, options.VignelFile))
    throw Exception("--output and --vignel name the same file, " + options.OutputFile);
}

void RefuseLaterPagesOnOneFile(const SheetOptions& options, std::size_t pages,
                               const RunFiles& files) {
  if (pages < 2) return;
  // What each file already claimed is, for the message.
  std::map<FileIdentity, std::string> claimed;
  // emplace keeps the first claim on a file, so the order of the calls decides the wording: a
  // picture that is also an output is called a picture. A name without an identity claims nothing.
  const auto claim = [&claimed](const std::string& name, const std::string& what) {
    if (const std::optional<FileIdentity> identity = IdentityOf(name))
      claimed.emplace(*identity, what);
  };
  for (const std::string& picture : options.Pictures) claim(picture, "the picture " + picture);
  for (const std::string& name : files.Names()) {
    claim(name, name == options.OutputFile   ? "page 1, " + name
                : name == options.VignelFile ? "the vignel's file, " + name
                                             : name + ", which the run also writes");
  }
  for (std::size_t page = 2; page <= pages; ++page) {
    const std::string name = NumberedFileName(options.OutputFile, page);
    const std::optional<FileIdentity> identity = IdentityOf(name);
    if (!identity) continue;
    // When the identity is taken, emplace inserts nothing and returns the holder, whose text the
    // message quotes. Pages claim too, so page 3 linked to page 2 is caught.
    const auto [earlier, isNew] =
        claimed.emplace(*identity, "page " + std::to_string(page) + ", " + name);
    if (!isNew)
      throw Exception("Page " + std::to_string(page) + " of the sheet, " + name +
                      ", is the same file as " + earlier->second +
                      "; one would replace the other, so nothing is written");
  }
}

std::vector<std::string> NumberedFilesPast(const std::string& fileName, std::size_t pages) {
  namespace fs = std::filesystem;
  const std::string extension = KindExtension(fileName);
  const std::size_t slash = fileName.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
  // For "out/sheet.png" the folder is "out/" and the stem "sheet-", so "sheet-4.png" leaves the
  // digits "4".
  const std::string stem =
      fileName.substr(folder.size(), fileName.size() - folder.size() - extension.size()) + "-";
  std::vector<std::pair<std::size_t, std::string>> found;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception, and a failure midway keeps what was found.
  for (fs::directory_iterator entry(folder.empty() ? "." : folder, error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // The size test leaves at least one character between stem and extension, which digits.front()
    // below relies on.
    if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) ||
        !name.ends_with(extension))
      continue;
    const std::string digits =
        name.substr(stem.size(), name.size() - stem.size() - extension.size());
    // Only a name this tool would give a page: a number from 2, without leading zeros.
    if (digits.size() > 9 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // At most nine digits get here, so stoul cannot overflow.
    const std::size_t page = std::stoul(digits);
    if (page > pages && page >= 2) found.emplace_back(page, folder + name);
  }
  // Pairs sort by page first, so page 10 follows page 9, which sorting by name would reverse.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [page, name] : found) names.push_back(std::move(name));
  return names;
}
