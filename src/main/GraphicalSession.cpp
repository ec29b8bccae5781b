#include "GraphicalSession.h"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The platform Qt is asked for: -platform on the command line, else QT_QPA_PLATFORM, else none.
std::string RequestedPlatform(int argc, char** argv) {
  for (int index = 1; index + 1 < argc; ++index) {
    if (std::strcmp(argv[index], "-platform") == 0) return argv[index + 1];
  }
  const char* fromEnvironment = std::getenv("QT_QPA_PLATFORM");
  return fromEnvironment != nullptr ? fromEnvironment : "";
}

// Whether a platform name (without its ":options") talks to a display server.
bool NeedsDisplayServer(const std::string& platform) {
  const std::string name = platform.substr(0, platform.find(':'));
  return name == "xcb" || name.rfind("wayland", 0) == 0;
}

[[noreturn]] void EndWithoutSession(const std::string& why) {
  std::cerr << "vignel: vignel needs a graphical session (X11 or Wayland): " << why << '\n';
  std::cerr.flush();
  ::_exit(1);
}

// What Qt said while the application object was being made, and the handler that was in place.
std::vector<std::pair<QtMsgType, QString>> heldMessages;
QtMessageHandler previousHandler = nullptr;
std::string startingPlatform;

void HoldOrEnd(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    heldMessages.emplace_back(type, message);
    return;
  }
  EndWithoutSession(startingPlatform.empty()
                        ? std::string("none could be reached")
                        : "the platform '" + startingPlatform + "' could not be started");
}

}  // namespace

void RequireGraphicalSession(int argc, char** argv) {
  startingPlatform = RequestedPlatform(argc, argv);
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return;
  // A list names platforms to try in turn; one that needs no display server may still start.
  std::stringstream list(startingPlatform);
  std::string platform;
  bool anyNeedsNoServer = false;
  bool any = false;
  while (std::getline(list, platform, ';')) {
    if (platform.empty()) continue;
    any = true;
    anyNeedsNoServer |= !NeedsDisplayServer(platform);
  }
  if (any && anyNeedsNoServer) return;
  EndWithoutSession("neither DISPLAY nor WAYLAND_DISPLAY is set");
}

GraphicalSessionStart::GraphicalSessionStart() {
  heldMessages.clear();
  previousHandler = qInstallMessageHandler(HoldOrEnd);
}

GraphicalSessionStart::~GraphicalSessionStart() {
  qInstallMessageHandler(previousHandler);
  for (const auto& [type, message] : heldMessages) {
    switch (type) {
      case QtDebugMsg:
        qDebug("%s", qPrintable(message));
        break;
      case QtInfoMsg:
        qInfo("%s", qPrintable(message));
        break;
      case QtWarningMsg:
        qWarning("%s", qPrintable(message));
        break;
      default:
        qCritical("%s", qPrintable(message));
        break;
    }
  }
  heldMessages.clear();
}
