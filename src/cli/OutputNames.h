#pragma once
// The names a run writes under: the sheet's file, a batch's later pages beside it, the vignel's
// file; and the refusal of a name that would replace one of the run's own pictures or files.

#include <cstddef>
#include <string>

struct SheetOptions;

// The name of a batch's page as a picture file: "sheet.png" for the first, then "sheet-2.png",
// "sheet-3.png" beside it; the number goes before the extension that chose the file's kind
// ("s.tar.PNG": "s.tar-2.PNG").
std::string NumberedFileName(const std::string& fileName, std::size_t page);

// Raises Exception when an output is also an input, or both outputs are one file: one of them
// would be lost.
void RefuseOverwritingOneself(const SheetOptions& options);
