// Which vignel each place of each sheet of a batch gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatchSheet.h"
#include "graphics/Errors.h"

namespace {

constexpr int E = kEmptyPlace;

struct SheetsCase {
  const char* Name;
  int PlacesPerSheet;
  int StartPlace;
  int Vignels;
  int Copies;
  std::vector<std::vector<int>> Sheets;
};

void PrintTo(const SheetsCase& row, std::ostream* out) { *out << row.Name; }

class BatchSheetsTest : public testing::TestWithParam<SheetsCase> {};

// Every vignel its copies in a row, across then down, the first sheet from the start place.
TEST_P(BatchSheetsTest, PlacesInOrder) {
  const SheetsCase& row = GetParam();
  EXPECT_EQ(BatchSheets(row.PlacesPerSheet, row.StartPlace, row.Vignels, row.Copies), row.Sheets);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchSheetsTest,
    testing::Values(SheetsCase{"ThreeTimesTwo", 6, 1, 3, 2, {{0, 0, 1, 1, 2, 2}}},
                    SheetsCase{"LastSheetPartlyFilled", 4, 1, 3, 2, {{0, 0, 1, 1}, {2, 2, E, E}}},
                    SheetsCase{
                        "StartOnTheFirstSheetOnly", 4, 3, 2, 3, {{E, E, 0, 0}, {0, 1, 1, 1}}},
                    SheetsCase{"StartAtTheLastPlace", 4, 4, 1, 2, {{E, E, E, 0}, {0, E, E, E}}},
                    SheetsCase{"ExactlyFull", 3, 1, 1, 3, {{0, 0, 0}}},
                    SheetsCase{"NothingToPlace", 3, 1, 0, 2, {}}),
    [](const testing::TestParamInfo<SheetsCase>& row) { return std::string(row.param.Name); });

// A start place past the sheet, or before its first place, is refused naming the count.
TEST(BatchSheetsRefusal, StartOutsideTheSheet) {
  for (const int start : {0, 7}) {
    try {
      BatchSheets(6, start, 2, 1);
      ADD_FAILURE() << "start " << start << " was taken";
    } catch (const Exception& error) {
      EXPECT_EQ(std::string(error.what()),
                "The sheet has 6 places; it cannot start at place " + std::to_string(start));
    }
  }
}

}  // namespace
