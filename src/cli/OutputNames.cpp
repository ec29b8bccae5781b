#include "OutputNames.h"

#include <vector>

#include "CommandLine.h"
#include "OutputKinds.h"
#include "SameFile.h"
#include "graphics/Errors.h"

std::string NumberedFileName(const std::string& fileName, std::size_t page) {
  if (page == 1) return fileName;
  const std::string extension = KindExtension(fileName);
  return fileName.substr(0, fileName.size() - extension.size()) + "-" + std::to_string(page) +
         extension;
}

void RefuseOverwritingOneself(const SheetOptions& options) {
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
