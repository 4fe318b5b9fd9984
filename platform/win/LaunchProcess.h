#pragma once

#include <string>
#include <vector>

// Starting other programs. The program and its arguments always go as an
// argument vector, never through a shell, so no text (a file name, a
// server's answer) can turn into a command. argv[0] is looked up in PATH.
// The child's standard output goes to /dev/null.

// Starts the program and returns at once; a background thread reaps the
// child when it ends. False when it could not be started.
bool LaunchProcess(const std::vector<std::string>& argv);

// Starts the program and waits for it: its exit status, or -1 when it could
// not be started or did not exit normally.
int RunProcess(const std::vector<std::string>& argv);
