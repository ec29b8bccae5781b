/*
 * Spawns child processes for the tests, each with a complete environment list that EnvironmentWith
 * can build. Whoever gets a pid from Spawn has to reap it, either with Stop or by waiting as
 * RunShell does, or the child stays a zombie.
 */
#include "ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>

extern char** environ;

std::string FindProgram(const char* name) {
  return QStandardPaths::findExecutable(QString::fromLatin1(name)).toStdString();
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& environment) {
  // The pointers borrow from the caller's strings, which outlive the posix_spawn call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  return pid;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its '=', so an own entry "HOME=/tmp/x" replaces an inherited "HOME=/root" but
    // leaves "HOMEDIR=/y" alone.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& own : entries) replaced = replaced || own.rfind(name, 0) == 0;
    if (!replaced) result.push_back(text);
  }
  result.insert(result.end(), entries.begin(), entries.end());
  return result;
}

void Stop(pid_t& pid) {
  // kill treats 0 and -1 as whole groups of processes, so a pid that was never started must not
  // reach it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

int RunShell(const std::string& command, const std::vector<std::string>& environment) {
  const pid_t pid = Spawn("/bin/sh", {"-c", command}, environment);
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadLine(int fd, int timeoutMs) {
  std::string line;
  pollfd ready{fd, POLLIN, 0};
  char c = 0;
  while (poll(&ready, 1, timeoutMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}
