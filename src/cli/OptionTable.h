#pragma once
// The tool's options, one row each: its name, the value it takes, its line in --help and what it
// sets. An option is added by adding its row (and its field in SheetOptions); the parser and the
// help text take it from here. Checks between options belong to the parser's Settle.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SheetOptions;

// The headings --help groups the options under, in this order.
enum class OptionSection { Sheet, Batch, Destination, FilePage, PrinterChoices, Other };

struct OptionRow {
  OptionSection Section;
  std::string_view Name;   // "--across"
  std::string_view Value;  // what --help calls its value ("N"); empty for an option with none
  std::string Help;        // its --help text, wrapped there
  std::function<void(SheetOptions& options, const std::string& value)> Apply;
  std::string_view Short = {};  // "-h", the one short spelling
};

const std::vector<OptionRow>& OptionTable();

// The row of an option by its name or short spelling; nullptr for none.
const OptionRow* FindOption(std::string_view name);

// The --help text: what the tool does, then every option under its section's heading.
std::string SheetUsageText();
