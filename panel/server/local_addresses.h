// The machine's own IPv4 addresses, under which phones on the network reach it.
#pragma once

#include <string>
#include <vector>

// Every IPv4 address of this machine but the loopback ones, in the order the
// system gives them; empty when it has none or cannot say.
std::vector<std::string> lan_addresses();
