#pragma once
// The names a run writes under: the sheet's file, a batch's later pages beside it, the vignel's
// file; the refusal of a name that would replace one of the run's own pictures or files; and the
// numbered files an earlier run left beside them.

#include <cstddef>
#include <string>
#include <vector>

struct SheetOptions;
class RunFiles;

// The name of a batch's page as a picture file: "sheet.png" for the first, then "sheet-2.png",
// "sheet-3.png" beside it; the number goes before the extension that chose the file's kind
// ("s.tar.PNG": "s.tar-2.PNG").
std::string NumberedFileName(const std::string& fileName, std::size_t page);

// Raises Exception when an output is also an input, or both outputs are one file: one of them
// would be lost.
void RefuseOverwritingOneself(const SheetOptions& options);

// Raises Exception when a page after the first of a job of pages would land on a file the run
// already writes (an earlier page, the vignel, the recoloured picture) or reads (a picture): a
// link or a hard link of a page's name would make two of them one file, and one would be lost.
void RefuseLaterPagesOnOneFile(const SheetOptions& options, std::size_t pages,
                               const RunFiles& files);

// The numbered files beside fileName past its job's last page ("sheet-4.png" after a run of 3
// pages), as an earlier, longer run left them, in the order of their numbers.
std::vector<std::string> NumberedFilesPast(const std::string& fileName, std::size_t pages);
