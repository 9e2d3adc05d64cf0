// cardgate loaded in a process of its own (card_scanner.exe), started in the
// current working directory, so that a test can have several hosts scan the
// same ID files at once, or time a poll that might never return.
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "win32_handles.h"

// The manual-reset event that releases every scanner's waiting poll at once.
// Scanners inherit it and get its handle value on their command line: a
// name would have to be looked up, which under Wine now and then fails.
class ScanStart {
public:
    ScanStart();
    const std::string &handle_text() const { return handle_text_; }
    void open_gate() const { SetEvent(event_.get()); }
    void close_gate() const { ResetEvent(event_.get()); }

private:
    std::string handle_text_;
    win32::unique_handle event_;
};

// One poll's outcome as the scanner saw it.
struct ScanReport {
    HRESULT result;
    std::string aime;    // 20 hex digits, or "-" when no Aime ID was ready
    std::string felica;  // 16 hex digits, or "-"
    long long microseconds;
};

class CardScanner {
public:
    explicit CardScanner(const ScanStart &start);
    // Asks it to quit; one that does not within a few seconds is terminated.
    ~CardScanner();
    CardScanner(const CardScanner &) = delete;
    CardScanner &operator=(const CardScanner &) = delete;

    // Sends "scan" and waits until its poll waits for the gate.
    bool arm(std::chrono::milliseconds limit);
    // The report of the poll the gate released; nothing when none came in time.
    std::optional<ScanReport> report(std::chrono::milliseconds limit);
    // Ends a scanner whose poll does not return.
    void terminate();
    DWORD process_id() const { return process_.process_id; }

private:
    std::optional<std::string> read_line(std::chrono::milliseconds limit);

    win32::unique_process_information process_;
    win32::unique_handle input_, output_;
    std::string pending_;
};
