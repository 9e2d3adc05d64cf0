// The Windows socket errors the panel may meet when it listens, named in
// words whatever the system's message files say.
#include <gtest/gtest.h>

#include <winsock2.h>

#include "socket_error_text.h"

namespace {

TEST(SocketErrorText, NamesTheErrorsAServerMeetsAndKeepsTheCode)
{
    struct Case {
        int code;
        std::string text;
    } const cases[] = {
        {WSAEADDRINUSE, "address already in use (Windows socket error 10048)"},
        {WSAEACCES, "access denied (Windows socket error 10013)"},
        {WSAEADDRNOTAVAIL, "address not available on this PC (Windows socket error 10049)"},
        {WSAENETDOWN, "network is down (Windows socket error 10050)"},
        {WSAEMFILE, "too many open sockets (Windows socket error 10024)"},
        {WSAENOBUFS, "out of socket buffers (Windows socket error 10055)"},
        {WSAECONNRESET, "connection reset by the other side (Windows socket error 10054)"},
        // Anything else keeps the system's own words.
        {ERROR_FILE_NOT_FOUND, "the system's words"},
        {99999, "the system's words"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.text, socket_error_text(c.code, "the system's words"));
    }
}

TEST(SocketErrorText, AdviceFitsWhyListeningFailed)
{
    EXPECT_EQ("another program may hold the port: choose another with --port", listen_failure_advice(WSAEADDRINUSE));
    EXPECT_EQ("--bind must name an address of this PC", listen_failure_advice(WSAEADDRNOTAVAIL));
    EXPECT_NE(std::string::npos, listen_failure_advice(WSAEACCES).find("reserved"));
}

}  // namespace
