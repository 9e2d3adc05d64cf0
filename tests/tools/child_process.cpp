#include "child_process.h"

#include <stdexcept>

#include "plugin_library.h"

namespace {

std::wstring widened(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

// One argument as the C runtime of the child splits it again.
std::wstring quoted_argument(const std::string &argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return widened(argument);
    }
    std::wstring quoted = L"\"";
    for (char c : argument) {
        quoted += c == '"' ? std::wstring(L"\\\"") : std::wstring(1, static_cast<wchar_t>(c));
    }
    return quoted + L"\"";
}

// A pipe whose one end the child inherits.
void create_pipe(HANDLE &ours, HANDLE &childs, bool child_reads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    ours = child_reads ? write_end : read_end;
    childs = child_reads ? read_end : write_end;
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

ChildProcess::ChildProcess(const std::wstring &program, const std::vector<std::string> &arguments)
{
    HANDLE child_input, child_output, child_errors;
    create_pipe(input_, child_input, true);
    create_pipe(output_.pipe, child_output, false);
    create_pipe(errors_.pipe, child_errors, false);

    std::wstring command_line = L"\"" + program + L"\"";
    for (const std::string &argument : arguments) {
        command_line += L" " + quoted_argument(argument);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = child_errors;
    BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process_);
    DWORD error = GetLastError();
    CloseHandle(child_input);
    CloseHandle(child_output);
    CloseHandle(child_errors);
    if (!started) {
        CloseHandle(input_);
        CloseHandle(output_.pipe);
        CloseHandle(errors_.pipe);
        throw std::runtime_error("cannot start the program, error " + std::to_string(error));
    }
    output_.reader = std::thread([this] { read(output_); });
    errors_.reader = std::thread([this] { read(errors_); });
}

ChildProcess::~ChildProcess()
{
    finish();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

int ChildProcess::finish()
{
    end_input();
    int exit_code = wait_for_exit();
    if (exit_code == -1) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, INFINITE);
    }
    // The readers end when the process's last handle to its pipes goes.
    for (Stream *stream : {&output_, &errors_}) {
        if (stream->reader.joinable()) {
            stream->reader.join();
            CloseHandle(stream->pipe);
        }
    }
    return exit_code;
}

void ChildProcess::end_input()
{
    if (input_ != nullptr) {
        CloseHandle(input_);
        input_ = nullptr;
    }
}

void ChildProcess::read(Stream &stream)
{
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(stream.pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        stream.text.append(buffer, count);
        changed_.notify_all();
    }
}

bool ChildProcess::wait_for(Stream &stream, const std::string &text)
{
    std::unique_lock<std::mutex> lock(mutex_);
    size_t found = std::string::npos;
    changed_.wait_for(lock, PROCESS_LIMIT, [&] {
        found = stream.text.find(text, stream.matched);
        return found != std::string::npos;
    });
    if (found == std::string::npos) {
        return false;
    }
    stream.matched = found + text.size();
    return true;
}

bool ChildProcess::wait_for_output(const std::string &text)
{
    return wait_for(output_, text);
}

bool ChildProcess::wait_for_error_output(const std::string &text)
{
    return wait_for(errors_, text);
}

int ChildProcess::wait_for_exit()
{
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(PROCESS_LIMIT.count())) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

std::string ChildProcess::output()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return output_.text;
}

std::string ChildProcess::errors()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_.text;
}

ProgramRun run_program(const std::wstring &program, const std::vector<std::string> &arguments)
{
    ChildProcess child(program, arguments);
    child.end_input();
    int exit_code = child.finish();
    return {exit_code, child.output(), child.errors()};
}

std::wstring this_tree(const std::wstring &file_name)
{
    return path_next_to_program(file_name);
}

std::wstring x86_tree(const std::wstring &file_name)
{
    char folder[MAX_PATH] = "";
    if (GetEnvironmentVariableA("KESTROVA_X86_BIN", folder, MAX_PATH) == 0) {
        return L"";
    }
    // Under Wine the build passes a Unix path, which Wine itself converts.
    std::wstring path = widened(folder);
    using unix_to_dos = WCHAR *(CDECL *)(const char *);
    auto convert = reinterpret_cast<unix_to_dos>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    if (folder[0] == '/' && convert != nullptr) {
        WCHAR *dos_path = convert(folder);
        if (dos_path != nullptr) {
            path = dos_path;
            HeapFree(GetProcessHeap(), 0, dos_path);
        }
    }
    path += L"\\" + file_name;
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? L"" : path;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}
