#include "request_checks.h"

#include <algorithm>
#include <cctype>

namespace {

bool same_text_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string_view target_path(std::string_view target)
{
    return target.substr(0, target.find('?'));
}

std::optional<std::string_view> query_value(std::string_view target, std::string_view name)
{
    size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

bool host_is_served(std::string_view host_header, std::string_view local_address, bool local_is_loopback, unsigned port)
{
    size_t colon = host_header.rfind(':');
    std::string_view name = host_header.substr(0, colon);
    std::string_view port_text =
        colon == std::string_view::npos ? std::string_view("80") : host_header.substr(colon + 1);
    if (port_text != std::to_string(port)) {
        return false;
    }
    return name == local_address || (local_is_loopback && same_text_ignoring_case(name, "localhost"));
}

bool origin_matches(std::string_view origin_header, std::string_view host_header)
{
    constexpr std::string_view SCHEME = "http://";
    return origin_header.size() == SCHEME.size() + host_header.size() &&
           same_text_ignoring_case(origin_header.substr(0, SCHEME.size()), SCHEME) &&
           same_text_ignoring_case(origin_header.substr(SCHEME.size()), host_header);
}
