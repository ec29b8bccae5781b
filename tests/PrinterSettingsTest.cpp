// The printer settings file both programs keep each queue's calibration in: where it lives, what
// it looks like, that it keeps what it does not know, and that a damaged file is refused whole.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Calibration.h"
#include "TestSupport.h"
#include "graphics/Errors.h"
#include "settings/ConfigFolder.h"
#include "settings/KeyFile.h"
#include "settings/PrinterSettings.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The message of the exception call raises; empty when it raises none.
template <typename Call>
std::string Refusal(Call call) {
  try {
    call();
  } catch (const Exception& error) {
    return error.what();
  }
  return {};
}

PrinterCalibration Sample() {
  PrinterCalibration calibration;
  calibration.Offset = PrinterOffset{50000, -25400};  // 0.5 mm right, 0.254 mm up
  calibration.Scale = PrinterScale{0.996, 1.003};
  return calibration;
}

// Kept in the configuration folder XDG_CONFIG_HOME names, made for the user alone, as text
// a user can read; read back the same, and per queue.
TEST(PrinterSettings, CalibrationIsKeptPerQueueInTheConfigurationFolder) {
  const ScopedConfigHome home;
  const fs::path file = home.ProgramFolder() / "printers.conf";
  EXPECT_EQ(PrinterSettings::DefaultFileName(), file.string());

  PrinterSettings settings = PrinterSettings::Read();
  EXPECT_EQ(CalibrationOf(settings, "Photo"), PrinterCalibration{});
  SetCalibration(settings, "Photo", Sample());
  settings.Write();

  struct stat folder {};
  ASSERT_EQ(::stat(home.ProgramFolder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  const std::string text = Contents(file);
  for (const char* line : {"[Printer Photo]\n", "OffsetAcross=0.5mm\n", "OffsetDown=-0.254mm\n",
                           "ScaleAcross=0.996\n", "ScaleDown=1.003\n", "# Printer settings"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

  const PrinterSettings again = PrinterSettings::Read();
  EXPECT_EQ(CalibrationOf(again, "Photo"), Sample());
  EXPECT_EQ(CalibrationOf(again, "Office"), PrinterCalibration{});
  EXPECT_EQ(again.Queues(), std::vector<std::string>{"Photo"});
}

// XDG_CONFIG_HOME is used only when it is an absolute path, as XDG requires; else the
// folder is under the home folder.
TEST(PrinterSettings, RelativeConfigHomeFallsBackToHome) {
  const ScopedConfigHome home;
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(ConfigFolder(), (home.Path() / ".config" / "vignel").string());
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ConfigFolder(), (home.Path() / ".config" / "vignel").string());
}

// Removing a calibration removes its keys, and the queue's group once nothing else is kept there;
// groups, keys and comments the program does not know stay as they were.
TEST(PrinterSettings, KeepsWhatItDoesNotKnowAndRemovesWhatIsCleared) {
  const ScopedConfigHome home;
  const fs::path file = home.ProgramFolder() / "printers.conf";
  WriteText(file,
            "# my notes\n"
            "[Printer Photo]\n"
            "# measured on 2 May\n"
            "ScaleAcross=0.99\n"
            "Profile glossy=/home/me/glossy.icc\n"
            "[Printer Office]\n"
            "ScaleDown=1.01\n"
            "[Something else]\n"
            "Key=value\n");
  PrinterSettings settings = PrinterSettings::Read();
  SetCalibration(settings, "Photo", PrinterCalibration{});
  SetCalibration(settings, "Office", PrinterCalibration{});
  settings.Write();
  const std::string text = Contents(file);
  EXPECT_EQ(text.find("Scale"), std::string::npos) << text;
  EXPECT_EQ(text.find("[Printer Office]"), std::string::npos) << text;
  for (const char* kept : {"# my notes", "[Printer Photo]", "Profile glossy=/home/me/glossy.icc",
                           "[Something else]", "Key=value"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
  EXPECT_EQ(PrinterSettings::Read().Queues(), std::vector<std::string>{"Photo"});
}

// CUPS lets a queue's name hold characters a group name cannot; they are escaped and read back,
// and names that differ only there stay apart.
TEST(PrinterSettings, QueueNamesOfAnyCharacters) {
  const ScopedConfigHome home;
  const std::vector<std::string> queues = {"Lab[2]", "Lab%5B2%5D", "Büro", "raw\xff\xfe", "a=b"};
  PrinterSettings settings = PrinterSettings::Read();
  for (std::size_t i = 0; i < queues.size(); ++i) {
    PrinterCalibration calibration;
    calibration.Offset.AcrossUnits = static_cast<std::int64_t>(i + 1) * 100000;
    SetCalibration(settings, queues[i], calibration);
  }
  settings.Write();
  const PrinterSettings again = PrinterSettings::Read();
  for (std::size_t i = 0; i < queues.size(); ++i)
    EXPECT_EQ(CalibrationOf(again, queues[i]).Offset.AcrossUnits,
              static_cast<std::int64_t>(i + 1) * 100000)
        << queues[i];
  EXPECT_EQ(again.Queues().size(), queues.size());
}

struct DamagedCase {
  std::string name;
  std::string text;
  std::string said;  // part of the message
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedSettings : public testing::TestWithParam<DamagedCase> {};

// A damaged file is refused with its name and the reason, whether the damage is in the format or
// in a calibration's value; saving over it is refused too, so the user's file is never lost.
TEST_P(DamagedSettings, AreRefusedAndNeverOverwritten) {
  const DamagedCase& c = GetParam();
  const ScopedConfigHome home;
  const fs::path file = home.ProgramFolder() / "printers.conf";
  WriteText(file, c.text);
  const std::string message = Refusal([] { CalibrationOf(PrinterSettings::Read(), "Photo"); });
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
  EXPECT_NE(message.find(c.said), std::string::npos) << message;
  EXPECT_FALSE(Refusal([] {
                 // As both programs keep a part of a calibration: the rest as it is kept.
                 PrinterSettings settings = PrinterSettings::Read();
                 PrinterCalibration calibration = CalibrationOf(settings, "Photo");
                 calibration.Offset = Sample().Offset;
                 SetCalibration(settings, "Photo", calibration);
                 settings.Write();
               }).empty());
  EXPECT_EQ(Contents(file), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSettings,
    testing::Values(DamagedCase{"NotKeyValue", "[Printer Photo]\nScaleAcross 0.99\n", "line"},
                    DamagedCase{"KeyBeforeAnyGroup", "ScaleAcross=0.99\n", "group"},
                    DamagedCase{"UnclosedGroup", "[Printer Photo\nScaleAcross=0.99\n", "Photo"},
                    DamagedCase{"NotText", "[Printer Photo]\nProfile=\xff\xfe\n", "Profile"},
                    DamagedCase{"NulByte",
                                std::string("[Printer Photo]\nScaleAcross=0.9\0 9\n", 32), "NUL"},
                    DamagedCase{"ScaleNotANumber", "[Printer Photo]\nScaleAcross=abc\n", "'abc'"},
                    DamagedCase{"ScaleOutOfRange", "[Printer Photo]\nScaleDown=2\n", "ScaleDown"},
                    DamagedCase{"ScaleZero", "[Printer Photo]\nScaleDown=0\n", "0.9 to 1.1"},
                    DamagedCase{"ScaleNaN", "[Printer Photo]\nScaleAcross=nan\n", "'nan'"},
                    DamagedCase{"OffsetNotALength", "[Printer Photo]\nOffsetDown=3cm\n", "'3cm'"}),
    [](const testing::TestParamInfo<DamagedCase>& row) { return row.param.name; });

// What is not a regular file is not read, and a file far larger than settings ever are is refused
// before it is read.
TEST(PrinterSettings, RefusesWhatIsNotASettingsFile) {
  const ScopedConfigHome home;
  fs::create_directories(home.ProgramFolder() / "printers.conf");
  EXPECT_NE(Refusal([] { PrinterSettings::Read(); }).find("printers.conf"), std::string::npos);
  fs::remove(home.ProgramFolder() / "printers.conf");
  WriteText(home.ProgramFolder() / "printers.conf", std::string(2 << 20, '#'));
  EXPECT_NE(Refusal([] { PrinterSettings::Read(); }).find("larger than"), std::string::npos);
}

// Any value survives a round trip through the format's escapes.
TEST(KeyFile, ValuesSurviveTheirEscapes) {
  const ScopedConfigHome home;
  const std::string file = (home.ProgramFolder() / "any.conf").string();
  const std::vector<std::string> values = {" leading and trailing ",
                                           "two\nlines",
                                           "back\\slash",
                                           "tab\there",
                                           "# not a comment",
                                           "[not a group]",
                                           ""};
  KeyFile written;
  for (std::size_t i = 0; i < values.size(); ++i)
    written.SetValue("Group", "Key" + std::to_string(i), values[i]);
  written.Write(file);
  const KeyFile read = KeyFile::Read(file);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(read.Value("Group", "Key" + std::to_string(i)), values[i]);
  EXPECT_FALSE(Refusal([&] { written.SetValue("Bad]Group", "Key", "v"); }).empty());
  EXPECT_FALSE(Refusal([&] { written.SetValue("Group", "Key=", "v"); }).empty());
}

}  // namespace
