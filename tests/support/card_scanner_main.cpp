// A second host process for cardgate, for the tests that need cardgate in
// more than one process at once, or a poll that may never return:
// card_scanner <gate handle>. It loads cardgate.dll from its own folder, calls
// its init in the working directory it was started in, and then serves one
// command per input line:
//   "scan": answers "ready", waits for the inherited manual-reset event, polls
//           unit 0 once (the scan key or a scan request must fire it), and
//           answers "result=<hex> aime=<hex or -> felica=<hex or -> us=<n>";
//   "quit", or the end of its input: ends.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_interface.h"
#include "performance_clock.h"
#include "program_folder.h"

namespace {

template <typename Function> Function bind(HMODULE module, const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

std::string hex(const uint8_t *bytes, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; i++) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) return 1;
    // Lives until the process ends, as the host loader keeps its plug-ins.
    HMODULE cardgate = LoadLibraryW(path_next_to_program(L"cardgate.dll").c_str());
    // The gate, inherited from the test; its handle value is the argument.
    HANDLE go = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(argv[1], nullptr, 10)));
    if (cardgate == nullptr || go == nullptr) {
        std::printf("cannot %s: error %lu\n", cardgate == nullptr ? "load cardgate.dll" : "read the gate's handle",
                    GetLastError());
        return 2;
    }
    auto init = bind<decltype(&aime_io_init)>(cardgate, "aime_io_init");
    auto poll = bind<decltype(&aime_io_nfc_poll)>(cardgate, "aime_io_nfc_poll");
    auto get_aime_id = bind<decltype(&aime_io_nfc_get_aime_id)>(cardgate, "aime_io_nfc_get_aime_id");
    auto get_felica_id = bind<decltype(&aime_io_nfc_get_felica_id)>(cardgate, "aime_io_nfc_get_felica_id");
    init();

    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr && std::strncmp(line, "quit", 4) != 0) {
        if (std::strncmp(line, "scan", 4) != 0) continue;
        std::printf("ready\n");
        std::fflush(stdout);
        if (WaitForSingleObject(go, 60 * 1000) != WAIT_OBJECT_0) return 3;

        const int64_t start = performance_clock::now();
        HRESULT result = poll(0);
        const int64_t end = performance_clock::now();

        uint8_t aime[10];
        uint64_t felica = 0;
        std::string aime_text = get_aime_id(0, aime, sizeof aime) == S_OK ? hex(aime, sizeof aime) : "-";
        char felica_text[17] = "-";
        if (get_felica_id(0, &felica) == S_OK) {
            std::snprintf(felica_text, sizeof felica_text, "%016llx", static_cast<unsigned long long>(felica));
        }
        long long us = static_cast<long long>(performance_clock::to_us(end - start));
        std::printf("result=%08lx aime=%s felica=%s us=%lld\n", static_cast<unsigned long>(result), aime_text.c_str(),
                    felica_text, us);
        std::fflush(stdout);
    }
    return 0;
}
