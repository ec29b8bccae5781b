// The program keeps one setting between runs, the folder of the picture last chosen in the open
// dialog, where the next run's dialog starts: a run that uses the real picture-open and colour
// dialogs (a folder visited, a file chosen, a custom colour added) leaves that alone in the user's
// configuration, nothing in the home folder, and no folder of its own in the temporary folder. The
// run is this test's own executable started again with --use-dialogs, so that whatever Qt writes
// at exit counts.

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
#include <iterator>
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

TEST(SessionSettings, DialogsKeepOnlyThePictureFolder) {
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
  const auto useDialogs = [&] {
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setWorkingDirectory(QString::fromStdString(home.Path().string()));
    run.start(QString::fromStdString(gProgram),
              {"--use-dialogs", QString::fromStdString((work.Path() / "picture.bmp").string())});
    EXPECT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    return run.readAllStandardOutput().toStdString();
  };
  const std::string chosen =
      "picture " + (work.Path() / "picture.bmp").string() + "\ncolor 0x00ff00\n";
  EXPECT_EQ(useDialogs(), "started " + home.Path().string() + "\n" + chosen)
      << "the first run's dialog starts in the current folder";
  EXPECT_EQ(useDialogs(), "started " + work.Path().string() + "\n" + chosen)
      << "the second run's dialog starts where the first chose";

  EXPECT_EQ(FilesUnder(home.Path()), std::vector<std::string>{}) << "written to the home folder";
  EXPECT_EQ(FilesUnder(config.Path()), (std::vector<std::string>{"vignel", "vignel/window.conf"}))
      << "written to the configuration";
  std::ifstream kept(config.Path() / "vignel" / "window.conf");
  const std::string text{std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("[Open Picture]\nFolder=" + work.Path().string() + "\n"), std::string::npos)
      << text;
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
  QString startedIn;
  AnswerModal([picture, &startedIn](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (files == nullptr) return dialog->close();
    startedIn = files->directory().absolutePath();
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
  std::printf("started %s\npicture %s\ncolor 0x%06x\n", startedIn.toLocal8Bit().constData(),
              chosen.c_str(), static_cast<unsigned>(color));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--use-dialogs") == 0) return UseDialogs(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  gProgram = fs::absolute(argv[0]).string();
  return TestProgramStatus(RUN_ALL_TESTS());
}
