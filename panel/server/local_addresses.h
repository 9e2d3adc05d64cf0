// The machine's own IPv4 addresses, under which phones on the network reach it.
#pragma once

#include <string>
#include <vector>

struct LocalAddresses {
    // Ordered for a phone: routable addresses first, self-assigned
    // (169.254.x.x) ones last; the interfaces' own order within each.
    std::vector<std::string> addresses;
    // Non-zero when the interfaces could not be listed: the system's error.
    unsigned long listing_error = 0;
};

// Every IPv4 address of an interface that is up and is not a loopback one,
// read from the interfaces themselves. The host name is not asked: it often
// resolves to a loopback address only (127.0.1.1 on a stock Debian, which
// Wine consults).
LocalAddresses lan_addresses();
