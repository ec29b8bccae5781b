// The program keeps no settings between runs: a run that uses the real picture-open and colour
// dialogs (a folder visited, a file chosen, a custom colour added) leaves nothing in the user's
// configuration or home folder, and no folder of its own in the temporary folder. The run is this
// test's own executable started again with --use-dialogs, so that whatever Qt writes at exit
// counts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "QtDialogProvider.h"
#include "TestSupport.h"
#include "VignelApplication.h"

namespace fs = std::filesystem;

namespace {

std::string gProgram;

std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    files.push_back(fs::relative(entry.path(), folder).string());
  return files;
}

TEST(SessionSettings, DialogsWriteNothingToKeep) {
  TempDir home, config, temp, work;
  std::ofstream(work.Path() / "picture.bmp") << "BM";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", QString::fromStdString(home.Path().string()));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path().string()));
  environment.insert("TMPDIR", QString::fromStdString(temp.Path().string()));
  // Caches (fonts) and the runtime folder are not settings; they go elsewhere.
  TempDir cache, runtime;
  environment.insert("XDG_CACHE_HOME", QString::fromStdString(cache.Path().string()));
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path().string()));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess run;
  run.setProcessEnvironment(environment);
  run.start(QString::fromStdString(gProgram),
            {"--use-dialogs", QString::fromStdString((work.Path() / "picture.bmp").string())});
  ASSERT_TRUE(run.waitForFinished(120000));
  ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  EXPECT_EQ(run.readAllStandardOutput().toStdString(),
            "picture " + (work.Path() / "picture.bmp").string() + "\ncolor 0x00ff00\n");

  EXPECT_EQ(FilesUnder(home.Path()), std::vector<std::string>{}) << "written to the home folder";
  EXPECT_EQ(FilesUnder(config.Path()), std::vector<std::string>{})
      << "written to the configuration";
  EXPECT_EQ(FilesUnder(temp.Path()), std::vector<std::string>{}) << "left in the temporary folder";
}

// Answers the next modal dialog with answer once it is up.
void AnswerModal(const std::function<void(QWidget*)>& answer) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    timer->stop();
    timer->deleteLater();
    answer(dialog);
  });
  timer->start(10);
}

// The run under test: the file dialog chooses the picture, the colour dialog adds green to the
// custom colours and takes it.
int UseDialogs(int argc, char** argv) {
  VignelApplication application(argc, argv);
  QtDialogProvider dialogs;
  const QString picture = QString::fromLocal8Bit(argv[2]);
  AnswerModal([picture](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (files == nullptr) return dialog->close();
    files->selectFile(picture);
    static_cast<QDialog*>(files)->accept();  // QFileDialog checks the choice in its own accept()
    return true;
  });
  std::string chosen;
  if (!dialogs.ExecuteOpenPicture(nullptr, chosen)) return 2;

  AnswerModal([](QWidget* dialog) {
    auto* colors = qobject_cast<QColorDialog*>(dialog);
    if (colors == nullptr) return dialog->close();
    colors->setCurrentColor(QColor(0, 255, 0));
    for (QPushButton* button : colors->findChildren<QPushButton*>()) {
      if (button->text().contains(QStringLiteral("Custom"))) button->click();
    }
    static_cast<QDialog*>(colors)->accept();
    return true;
  });
  TColor color = clBlack;
  if (!dialogs.ExecuteColor(nullptr, color)) return 3;
  if (QColorDialog::customColor(0) != QColor(0, 255, 0)) return 4;
  std::printf("picture %s\ncolor 0x%06x\n", chosen.c_str(), static_cast<unsigned>(color));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--use-dialogs") == 0) return UseDialogs(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  gProgram = fs::absolute(argv[0]).string();
  return TestProgramStatus(RUN_ALL_TESTS());
}
