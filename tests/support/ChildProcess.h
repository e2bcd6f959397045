#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Runs `body` in a forked child process and answers the text it returned,
// or "exception: <message>" when it raised. The driver manager caches the
// data-source lists it has read for the life of a process; a child starts
// from what its parent had not read yet, as a new CGI process would.
std::string InChildProcess(const std::function<std::string()>& body);

// What a program run by RunProgram left behind.
struct ProgramRun {
  bool ended = false;  // by itself, within the limit; otherwise it was killed
  std::string out;     // its standard output
  std::string err;     // its standard error
  int exitCode = -1;   // its exit status, when it ended by itself
};

// Runs the program at `path` without arguments, in this process's
// environment changed by `environment` ("NAME=value" entries replace those
// of the same name), with an empty standard input, and collects what it
// writes. A program that has not ended `limit` after its start is killed
// (SIGKILL), and so is any process it left holding its output.
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& environment,
                      std::chrono::seconds limit);

// As RunProgram, with `arguments` after the program's name.
ProgramRun RunProgramWithArguments(const std::string& path, const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment, std::chrono::seconds limit);

// Starts the program at `path` with `arguments` in the background, in its
// own process group, in this process's environment changed by
// `environment`, with the descriptor `input` as its standard input and its
// standard output and error appended to the file `log`. Answers its process
// id; the caller waits for it.
int StartProgram(const std::string& path, const std::vector<std::string>& environment, int input,
                 const std::string& log, const std::vector<std::string>& arguments = {});
