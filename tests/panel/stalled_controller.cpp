// A controller that never reads, for the panel's attack tests: it connects
// with a receive buffer of a few kilobytes (which Node cannot ask for),
// presses cell 9, then sends heartbeats and pings, whose answers pile up
// unread, for SECONDS or until the panel lets it go.
//   stalled_controller PORT CODE SECONDS
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A masked client frame; the mask key 0 leaves the payload as it is.
std::string client_frame(unsigned char opcode, const std::vector<unsigned char> &payload)
{
    std::string frame;
    frame += static_cast<char>(0x80 | opcode);
    frame += static_cast<char>(0x80 | payload.size());  // every payload here is under 126 bytes
    frame += std::string(4, '\0');
    frame.append(payload.begin(), payload.end());
    return frame;
}

bool send_all(SOCKET socket, const std::string &bytes)
{
    return send(socket, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: stalled_controller PORT CODE SECONDS\n");
        return 2;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int receive_buffer = 2048;
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&receive_buffer), sizeof receive_buffer);
    sockaddr_in panel{};
    panel.sin_family = AF_INET;
    panel.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
    panel.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket, reinterpret_cast<sockaddr *>(&panel), sizeof panel) != 0) {
        std::fprintf(stderr, "stalled_controller: cannot connect (%d)\n", WSAGetLastError());
        return 1;
    }
    std::string host = "127.0.0.1:" + std::string(argv[1]);
    send_all(socket, "GET /ws?code=" + std::string(argv[2]) + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" +
                         host +
                         "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    // The answer's head only: from here on nothing is read.
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(socket, &c, 1, 0) == 1)
        head += c;
    if (head.rfind("HTTP/1.1 101", 0) != 0) {
        std::fprintf(stderr, "stalled_controller: not upgraded: %s\n", head.c_str());
        return 1;
    }
    std::vector<unsigned char> state(1 + 32 + 2, 0);
    state[0] = 0x01;
    state[1 + 9] = 200;
    send_all(socket, client_frame(0x2, state));
    std::printf("pressed, reading nothing\n");
    std::fflush(stdout);
    unsigned char sequence = 0;
    std::vector<unsigned char> ping(125, 7);
    ULONGLONG started = GetTickCount64();
    ULONGLONG until = started + 1000ull * std::atoi(argv[3]);
    bool let_go = false;
    for (int tick = 0; !let_go && GetTickCount64() < until; ++tick) {
        let_go = (tick % 25 == 0 && !send_all(socket, client_frame(0x2, {0x06, 0, 0, 0, ++sequence}))) ||
                 !send_all(socket, client_frame(0x9, ping));
        Sleep(10);
    }
    if (let_go) {
        std::printf("closed after %llu ms\n", GetTickCount64() - started);
    } else {
        std::printf("still open after %s s\n", argv[3]);
    }
    return 0;
}
