#include "card_scanner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "performance_clock.h"
#include "plugin_library.h"

ScanStart::ScanStart()
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    event_.reset(CreateEventA(&inherited, TRUE, FALSE, nullptr));
    if (!event_) throw std::runtime_error("CreateEventA failed, error " + std::to_string(GetLastError()));
    handle_text_ = std::to_string(reinterpret_cast<uintptr_t>(event_.get()));
}

CardScanner::CardScanner(const ScanStart &start)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE child_input, to_child, from_child, child_output;
    if (!CreatePipe(&child_input, &to_child, &inherited, 0)) throw std::runtime_error("CreatePipe failed");
    win32::unique_handle child_input_owner(child_input);
    input_.reset(to_child);
    if (!CreatePipe(&from_child, &child_output, &inherited, 0)) throw std::runtime_error("CreatePipe failed");
    win32::unique_handle child_output_owner(child_output);
    output_.reset(from_child);
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);

    std::wstring program = path_next_to_program(L"card_scanner.exe");
    std::wstring command =
        L"\"" + program + L"\" " + std::wstring(start.handle_text().begin(), start.handle_text().end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = child_output;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        throw std::runtime_error("cannot start card_scanner.exe, error " + std::to_string(GetLastError()));
    }
    process_ = win32::unique_process_information(started);
}

CardScanner::~CardScanner()
{
    DWORD written;
    WriteFile(input_.get(), "quit\n", 5, &written, nullptr);
    input_.reset();
    if (WaitForSingleObject(process_.process.get(), 5000) != WAIT_OBJECT_0) terminate();
}

void CardScanner::terminate()
{
    TerminateProcess(process_.process.get(), 9);
    WaitForSingleObject(process_.process.get(), 5000);
}

bool CardScanner::arm(std::chrono::milliseconds limit)
{
    DWORD written;
    if (!WriteFile(input_.get(), "scan\n", 5, &written, nullptr)) return false;
    std::optional<std::string> line = read_line(limit);
    // What a scanner that did not get ready said instead, for the test's log.
    if (line && *line != "ready") std::fprintf(stderr, "card_scanner said: %s\n", line->c_str());
    DWORD code = 0;
    if (!line && GetExitCodeProcess(process_.process.get(), &code) && code != STILL_ACTIVE) {
        std::fprintf(stderr, "card_scanner ended with code %lu\n", static_cast<unsigned long>(code));
    }
    return line && *line == "ready";
}

std::optional<ScanReport> CardScanner::report(std::chrono::milliseconds limit)
{
    std::optional<std::string> line = read_line(limit);
    if (!line) return std::nullopt;
    unsigned long result;
    char aime[32], felica[32];
    long long us;
    if (std::sscanf(line->c_str(), "result=%lx aime=%31s felica=%31s us=%lld", &result, aime, felica, &us) != 4) {
        throw std::runtime_error("card_scanner said: " + *line);
    }
    return ScanReport{HRESULT(result), aime, felica, us};
}

std::optional<std::string> CardScanner::read_line(std::chrono::milliseconds limit)
{
    auto deadline = BoardClock::now() + limit;
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        DWORD available = 0;
        if (!PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
        if (available > 0) {
            char buffer[512];
            DWORD got = 0;
            ReadFile(output_.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr);
            pending_.append(buffer, got);
            continue;
        }
        if (BoardClock::now() >= deadline) return std::nullopt;
        Sleep(1);
    }
}
