#include "local_addresses.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace {

bool self_assigned(const in_addr &address)
{
    return (ntohl(address.s_addr) >> 16) == 0xA9FE;  // 169.254.0.0/16
}

}  // namespace

LocalAddresses lan_addresses()
{
    LocalAddresses found;
    constexpr ULONG FLAGS = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list grows between the call that sizes it and the call that fills
    // it when an interface comes up meanwhile: a few tries.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_INET, FLAGS, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()),
                                      &size);
    }
    if (result == ERROR_NO_DATA) return found;  // no interface at all
    if (result != NO_ERROR) {
        found.listing_error = result;
        return found;
    }
    std::vector<std::string> self_assigned_ones;
    for (auto *adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
        for (auto *unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
            const sockaddr *address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET) continue;
            const in_addr &ipv4 = reinterpret_cast<const sockaddr_in *>(address)->sin_addr;
            char text[INET_ADDRSTRLEN] = {};
            if ((ntohl(ipv4.s_addr) >> 24) == 127 || inet_ntop(AF_INET, &ipv4, text, sizeof text) == nullptr) continue;
            auto &list = self_assigned(ipv4) ? self_assigned_ones : found.addresses;
            if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
        }
    }
    found.addresses.insert(found.addresses.end(), self_assigned_ones.begin(), self_assigned_ones.end());
    return found;
}
