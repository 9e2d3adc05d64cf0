// A tool run as a process of its own, as a user or a script runs it, with its
// input, output and error on pipes so a test can stop it and read what it said.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32_handles.h"

using namespace std::chrono_literals;

// Generous, so that only a hang fails a test, never a slow machine.
constexpr std::chrono::milliseconds PROCESS_LIMIT = 60s;

class ChildProcess {
public:
    // The arguments are UTF-8; the child gets them in UTF-16, whole.
    ChildProcess(const std::wstring &program, const std::vector<std::string> &arguments);
    // Ends its input and waits for it; a process that hangs is terminated.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Closes its input, which the long-running tools take as the sign to stop.
    void end_input();

    // Waits until `text` appears in its output after the previous match
    // (or in its error output, with `errors`), and moves past it; false when
    // it has not appeared within PROCESS_LIMIT.
    bool wait_for_output(const std::string &text);
    bool wait_for_error_output(const std::string &text);

    // Waits for the process to end; its exit code, or -1 when it hangs.
    int wait_for_exit();

    // Ends its input, waits for it to end (terminating it when it hangs) and
    // for the last of its output; its exit code, or -1 when it hung.
    int finish();

    std::string output();
    std::string errors();

private:
    struct Stream {
        win32::unique_handle pipe;
        std::string text;
        size_t matched = 0;
        std::thread reader;
    };
    void read(Stream &stream);
    bool wait_for(Stream &stream, const std::string &text);

    win32::unique_process_information process_;
    win32::unique_handle input_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Stream output_, errors_;
};

struct ProgramRun {
    int exit_code;
    std::string output;
    std::string errors;
};

// Runs a program to its end with no input.
ProgramRun run_program(const std::wstring &program, const std::vector<std::string> &arguments);

// A program or DLL of this (64-bit) build tree, next to the test program.
std::wstring this_tree(const std::wstring &file_name);
// A program or DLL of the 32-bit build tree, whose bin folder CMake passes
// in KESTROVA_X86_BIN; empty when that file is not there.
std::wstring x86_tree(const std::wstring &file_name);

// The lines of a text, without line ends.
std::vector<std::string> lines_of(const std::string &text);
