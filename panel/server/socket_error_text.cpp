#include "socket_error_text.h"

#include <winsock2.h>

namespace {

struct SocketErrorName {
    int code;
    const char *words;
};

constexpr SocketErrorName SOCKET_ERROR_NAMES[] = {
    {WSAEINTR, "interrupted"},
    {WSAEACCES, "access denied"},
    {WSAEFAULT, "bad address"},
    {WSAEINVAL, "invalid argument"},
    {WSAEMFILE, "too many open sockets"},
    {WSAEWOULDBLOCK, "would block"},
    {WSAENOTSOCK, "not a socket"},
    {WSAEAFNOSUPPORT, "address family not supported"},
    {WSAEADDRINUSE, "address already in use"},
    {WSAEADDRNOTAVAIL, "address not available on this PC"},
    {WSAENETDOWN, "network is down"},
    {WSAENETUNREACH, "network unreachable"},
    {WSAECONNABORTED, "connection aborted"},
    {WSAECONNRESET, "connection reset by the other side"},
    {WSAENOBUFS, "out of socket buffers"},
    {WSAENOTCONN, "not connected"},
    {WSAETIMEDOUT, "timed out"},
    {WSAECONNREFUSED, "connection refused"},
    {WSAEHOSTUNREACH, "host unreachable"},
    {WSASYSNOTREADY, "the network system is not ready"},
    {WSANOTINITIALISED, "sockets not started"},
};

}  // namespace

std::string socket_error_text(int code, std::string_view system_text)
{
    for (const SocketErrorName &name : SOCKET_ERROR_NAMES) {
        if (name.code == code) {
            return std::string(name.words) + " (Windows socket error " + std::to_string(code) + ")";
        }
    }
    return std::string(system_text);
}

std::string listen_failure_advice(int code)
{
    switch (code) {
    case WSAEADDRNOTAVAIL:
        return "--bind must name an address of this PC";
    case WSAEACCES:
        return "the port is reserved, or another program holds it for itself: choose another with --port";
    default:
        return "another program may hold the port: choose another with --port";
    }
}
