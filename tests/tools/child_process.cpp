#include "child_process.h"

#include <stdexcept>

#include "plugin_library.h"
#include "text.h"

namespace {

// One argument as the C runtime of the child splits it again: backslashes
// are literal except before a quote, where they and the quote are escaped.
std::wstring quoted_argument(const std::string &argument)
{
    std::wstring wide = wide_from_utf8(argument);
    // An empty argument has to be quoted too, or it would vanish from the command line.
    if (!wide.empty() && wide.find_first_of(L" \t\"") == std::wstring::npos) {
        return wide;
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : wide) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each backslash is doubled and one more escapes the quote, so one
        // backslash and a quote become three backslashes and a quote. Before other characters the
        // backslashes stay as they are.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows, so trailing backslashes are doubled; otherwise the last one would
    // escape it.
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// One end stays in this process; the other is for the child and is closed here once the child has
// started.
struct Pipe {
    win32::unique_handle ours;
    win32::unique_handle childs;
};

// A pipe whose one end the child inherits.
Pipe create_pipe(bool child_reads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed, error " + std::to_string(GetLastError()));
    }
    win32::unique_handle reader(read_end), writer(write_end);
    Pipe pipe = child_reads ? Pipe{std::move(writer), std::move(reader)} : Pipe{std::move(reader), std::move(writer)};
    // Both ends were created inheritable. If the child inherited our end of its own input, closing
    // ours would never give it the end of input.
    SetHandleInformation(pipe.ours.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

}  // namespace

ChildProcess::ChildProcess(const std::wstring &program, const std::vector<std::string> &arguments)
{
    // Each pipe is owned from the moment it exists, so a failure half-way
    // leaves none open.
    Pipe input = create_pipe(true);
    Pipe output = create_pipe(false);
    Pipe errors = create_pipe(false);

    std::wstring command_line = L"\"" + program + L"\"";
    for (const std::string &argument : arguments) {
        command_line += L" " + quoted_argument(argument);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.childs.get();
    startup.hStdOutput = output.childs.get();
    startup.hStdError = errors.childs.get();
    PROCESS_INFORMATION started{};
    // Wine now and then fails a process start on a loaded machine with
    // ERROR_INTERNAL_ERROR and starts the same program on the next try: a
    // few tries keep that from failing a test of the program itself.
    for (int attempt = 1;; attempt++) {
        if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &started)) {
            break;
        }
        DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            throw std::runtime_error("cannot start the program, error " + std::to_string(error));
        }
        Sleep(100);
    }
    process_ = win32::unique_process_information(started);
    // The child's ends close here: the readers then end with the child.
    input_ = std::move(input.ours);
    output_.pipe = std::move(output.ours);
    errors_.pipe = std::move(errors.ours);
    output_.reader = std::thread([this] { read(output_); });
    errors_.reader = std::thread([this] { read(errors_); });
}

ChildProcess::~ChildProcess()
{
    finish();
}

// May be called again, as the destructor does after an explicit call: the input is already closed,
// the wait returns at once and the joined readers are skipped. After a hang the first call returns
// -1, while a later one sees the 99 set here.
int ChildProcess::finish()
{
    end_input();
    int exit_code = wait_for_exit();
    if (exit_code == -1) {
        TerminateProcess(process_.process.get(), 99);
        // TerminateProcess only starts the end, so wait until it has happened.
        WaitForSingleObject(process_.process.get(), INFINITE);
    }
    // The readers end when the process's last handle to its pipes goes.
    for (Stream *stream : {&output_, &errors_}) {
        if (stream->reader.joinable()) {
            stream->reader.join();
            // Closed only after the join, because the reader uses the handle until it returns.
            stream->pipe.reset();
        }
    }
    return exit_code;
}

void ChildProcess::end_input()
{
    input_.reset();
}

// Runs on the stream's own thread. With one reader for each stream, the child cannot block on a
// full error pipe while only its output is being read. The lock is not held during ReadFile, which
// may block for long.
void ChildProcess::read(Stream &stream)
{
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(stream.pipe.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        stream.text.append(buffer, count);
        changed_.notify_all();
    }
}

bool ChildProcess::wait_for(Stream &stream, const std::string &text)
{
    std::unique_lock<std::mutex> lock(mutex_);
    size_t found = std::string::npos;
    // The condition is checked before the first wait, so text that arrived earlier counts. Each
    // check searches everything after the last match, because one message may arrive in several
    // reads.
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
    // The limit is in milliseconds, as the call expects: 60 s is 60000.
    if (WaitForSingleObject(process_.process.get(), static_cast<DWORD>(PROCESS_LIMIT.count())) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.process.get(), &code);
    return static_cast<int>(code);
}

// Returns a copy made under the lock, since the reader may still be appending. Before finish() it
// may lack the latest output.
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
    // Joins the readers, so both texts are complete when they are copied below.
    int exit_code = child.finish();
    return {exit_code, child.output(), child.errors()};
}

std::wstring this_tree(const std::wstring &file_name)
{
    return path_next_to_program(file_name);
}

std::wstring x86_tree(const std::wstring &file_name)
{
    wchar_t folder[MAX_PATH] = L"";
    if (GetEnvironmentVariableW(L"KESTROVA_X86_BIN", folder, MAX_PATH) == 0) {
        return L"";
    }
    // Under Wine the build passes a Unix path, which Wine itself converts.
    std::wstring path = folder;
    using unix_to_dos = WCHAR *(CDECL *)(const char *);
    // Looked up at run time because only Wine exports it. On Windows the result is null and the
    // folder is used as given.
    auto convert = reinterpret_cast<unix_to_dos>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (folder[0] == L'/' && convert != nullptr) {
        WCHAR *dos_path = convert(utf8_from_wide(folder).c_str());
        if (dos_path != nullptr) {
            path = dos_path;
            // The converted path was allocated on the process heap and is the caller's to free.
            HeapFree(GetProcessHeap(), 0, dos_path);
        }
    }
    path += L"\\" + file_name;
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? L"" : path;
}

// A final line end adds no empty line, but blank lines in between are kept: "a\r\n\nb\n" gives
// "a", "" and "b". An empty text gives no lines.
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
