// The picture-open dialog lists the BMP and JPEG files of a folder under its one file-type entry,
// and keeps listing them whatever the user does with the file-type combo.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileSystemModel>
#include <QListView>
#include <QTest>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "OpenPictureWindow.h"
#include "TestSupport.h"

namespace {

const std::vector<std::string> kPictures = {"a.bmp", "b.jpg", "c.jpeg"};

struct ComboCase {
  const char* name;
  std::function<void(QComboBox&)> choose;  // chooses the combo's only entry, as a user would
};

void PrintTo(const ComboCase& c, std::ostream* out) { *out << c.name; }

class OpenPictureWindowTest : public testing::TestWithParam<ComboCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"a.bmp", "b.jpg", "c.jpeg", "d.txt", "e.png", "f.bmp.txt"})
      std::ofstream(dir_.Path() / name) << "x";
  }

  // The names the file list offers, sorted as the list sorts them. A name that does not match the
  // filter may still be shown, greyed out: it is not offered.
  static std::vector<std::string> Listed(OpenPictureWindow& dialog) {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    std::vector<std::string> names;
    if (list == nullptr) return names;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
      const QModelIndex item = list->model()->index(row, 0, root);
      if (item.flags().testFlag(Qt::ItemIsEnabled))
        names.push_back(item.data().toString().toStdString());
    }
    return names;
  }

  // The list is filled by a thread of its own: waits until it shows want, or ten seconds.
  static std::vector<std::string> ListedOnceSettled(OpenPictureWindow& dialog,
                                                    const std::vector<std::string>& want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Listed(dialog) != want && std::chrono::steady_clock::now() < deadline) QTest::qWait(20);
    return Listed(dialog);
  }

  TempDir dir_;
};

TEST_P(OpenPictureWindowTest, ChoosingTheEntryAgainKeepsTheList) {
  OpenPictureWindow dialog(nullptr, QString::fromStdString((dir_.Path() / "a.bmp").string()));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_EQ(ListedOnceSettled(dialog, kPictures), kPictures);

  auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->itemText(0).toStdString(), "Bitmaps/Jpegs (*.bmp,*.jpg,*.jpeg)");
  GetParam().choose(*combo);
  // The list applies a new filter from a zero timer.
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  EXPECT_EQ(ListedOnceSettled(dialog, kPictures), kPictures);
  EXPECT_EQ(combo->currentText().toStdString(), "Bitmaps/Jpegs (*.bmp,*.jpg,*.jpeg)");
}

INSTANTIATE_TEST_SUITE_P(
    Combo, OpenPictureWindowTest,
    testing::Values(ComboCase{"ReturnInPopup",
                              [](QComboBox& combo) {
                                combo.showPopup();
                                QTest::keyClick(combo.view(), Qt::Key_Return);
                              }},
                    ComboCase{"ClickInPopup",
                              [](QComboBox& combo) {
                                combo.showPopup();
                                QAbstractItemView* view = combo.view();
                                QTest::mouseClick(
                                    view->viewport(), Qt::LeftButton, {},
                                    view->visualRect(view->model()->index(0, 0)).center());
                              }},
                    ComboCase{"TwiceByKeyboard",
                              [](QComboBox& combo) {
                                for (int i = 0; i < 2; ++i) {
                                  combo.showPopup();
                                  QTest::keyClick(combo.view(), Qt::Key_Enter);
                                }
                              }}),
    [](const testing::TestParamInfo<ComboCase>& row) { return row.param.name; });

}  // namespace
