/*
 * Resolves the machine's own host name to IPv4 addresses and keeps each one outside loopback once,
 * as dotted text.
 */
#include "local_addresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <memory>

#include "win32_handles.h"

std::vector<std::string> lan_addresses()
{
    std::vector<std::string> addresses;
    char host[256] = {};
    if (gethostname(host, sizeof host) != 0) {
        return addresses;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0) {
        return addresses;
    }
    win32::unique_address_list owned(found);
    for (addrinfo *entry = found; entry != nullptr; entry = entry->ai_next) {
        auto *ipv4 = reinterpret_cast<const sockaddr_in *>(entry->ai_addr);
        char text[INET_ADDRSTRLEN] = {};
        if ((ntohl(ipv4->sin_addr.s_addr) >> 24) == 127 ||
            inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) == nullptr) {
            continue;
        }
        // A repeated address keeps its first place.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.push_back(text);
        }
    }
    return addresses;
}
