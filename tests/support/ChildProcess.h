#pragma once
// Starting and stopping the helper programs of the tests that run their own X display and buses.

#include <sys/types.h>

#include <string>
#include <vector>

// The full path of program on PATH, empty when it is not installed.
std::string FindProgram(const char* name);

// Starts program with args and the environment given; descriptors without close-on-exec are
// inherited. -1 when it could not be started.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& environment);

// This process's environment with the entries given ("NAME=value") replacing those of the same
// names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries);

// Ends the child with SIGTERM and waits for it; pid is -1 afterwards.
void Stop(pid_t& pid);

// Runs a shell command with the environment given and waits for it: its exit status, -1 when it
// could not be run or did not exit.
int RunShell(const std::string& command, const std::vector<std::string>& environment);

// Reads one line that a child writes to fd, waiting at most timeoutMs; empty on timeout or end.
std::string ReadLine(int fd, int timeoutMs);
