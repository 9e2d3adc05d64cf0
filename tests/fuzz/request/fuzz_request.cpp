// The checks the panel makes on a request before it answers: the Host it
// names, the Origin of the page that sends it, and the pairing code in its
// target. Each decision is checked against the rule written out plainly: a
// served Host is the panel's own address (or localhost on loopback) and
// port, an accepted Origin is always the panel's own page, and a target is
// let in only when its first "code" carries exactly the panel's code.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "pairing_code_text.h"
#include "request_checks.h"

namespace {

constexpr std::string_view PANEL_CODE = "abcdefghijkmnpqr";
constexpr const char *LOCAL_ADDRESSES[] = {"127.0.0.1", "192.168.1.20", "10.0.0.7", "0.0.0.0"};

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

// What a browser sends as Host for the panel at `name` and `port`.
bool names_panel(std::string_view host, std::string_view name, unsigned port)
{
    std::string with_port = std::string(name) + ":" + std::to_string(port);
    return host == with_port || (port == 80 && host == name);
}

bool served_by_rule(std::string_view host, std::string_view local, bool loopback, unsigned port)
{
    if (names_panel(host, local, port)) return true;
    // Only "localhost" is told apart without regard to case.
    return loopback && names_panel(lower(host), "localhost", port);
}

// The value of the first "code" pair of the query, split by hand.
std::optional<std::string> first_code_by_rule(std::string_view target)
{
    size_t question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    size_t start = 0;
    for (;;) {
        size_t end = query.find('&', start);
        std::string_view pair = query.substr(start, end == std::string_view::npos ? query.npos : end - start);
        if (pair == "code") return std::string();
        if (pair.rfind("code=", 0) == 0) return std::string(pair.substr(5));
        if (end == std::string_view::npos) return std::nullopt;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    std::string_view local = LOCAL_ADDRESSES[input.ConsumeIntegralInRange<size_t>(0, std::size(LOCAL_ADDRESSES) - 1)];
    bool loopback = input.ConsumeBool();
    unsigned port = input.ConsumeBool() ? 80 : input.ConsumeIntegral<uint16_t>();
    std::string host = input.ConsumeRandomLengthString(64);
    std::string origin = input.ConsumeRandomLengthString(80);
    std::string target = input.ConsumeRemainingBytesAsString();

    bool served = host_is_served(host, local, loopback, port);
    FUZZ_CHECK(served == served_by_rule(host, local, loopback, port));

    bool same_origin = origin_matches(origin, host);
    FUZZ_CHECK(same_origin == (lower(origin) == "http://" + lower(host)));
    if (served && same_origin) {
        std::string page = lower(origin).substr(7);
        FUZZ_CHECK(names_panel(page, local, port) || (loopback && names_panel(page, "localhost", port)));
    }

    std::string_view path = target_path(target);
    FUZZ_CHECK(target.substr(0, path.size()) == path && path.find('?') == std::string_view::npos);
    FUZZ_CHECK(path.size() == target.size() || target[path.size()] == '?');

    std::optional<std::string_view> code = query_value(target, "code");
    std::optional<std::string> code_by_rule = first_code_by_rule(target);
    FUZZ_CHECK(code.has_value() == code_by_rule.has_value());
    if (code) {
        FUZZ_CHECK(*code == *code_by_rule);
        FUZZ_CHECK(codes_match(PANEL_CODE, *code) == (*code == PANEL_CODE));
    }
    // Any two texts: only the same text matches.
    FUZZ_CHECK(codes_match(host, origin) == (host == origin));
    return 0;
}
