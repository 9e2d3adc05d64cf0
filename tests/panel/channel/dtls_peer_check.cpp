// A DTLS client run against a server that the calling script started
// (openssl s_server, natively): dtls_peer_check PORT FINGERPRINT MESSAGE
// shakes hands with 127.0.0.1:PORT, sends MESSAGE in one record and prints
// "connected" or why it failed. The script checks what the server got.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <string>
#include <thread>

#include "dtls_client.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: dtls_peer_check PORT FINGERPRINT MESSAGE\n");
        return 2;
    }
    auto fingerprint = sdp::read_fingerprint(argv[2]);
    if (!fingerprint) {
        std::fprintf(stderr, "not a fingerprint: %s\n", argv[2]);
        return 2;
    }
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<u_short>(std::stoi(argv[1])));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    connect(udp, reinterpret_cast<sockaddr *>(&server), sizeof server);
    DWORD wait_ms = 50;
    setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&wait_ms), sizeof wait_ms);

    channel::PanelCertificate certificate;
    channel::DtlsClient client(certificate, *fingerprint, [&](std::span<const uint8_t> datagram) {
        send(udp, reinterpret_cast<const char *>(datagram.data()), static_cast<int>(datagram.size()), 0);
    });
    auto clock = [] { return channel::DtlsClient::Clock::now(); };
    client.start(clock());
    std::vector<uint8_t> buffer(65536);
    while (!client.connected() && !client.failed()) {
        int got = recv(udp, reinterpret_cast<char *>(buffer.data()), static_cast<int>(buffer.size()), 0);
        if (got > 0) client.receive(std::span(buffer).first(got), clock(), [](std::span<const uint8_t>) {});
        client.check_handshake(clock());
    }
    if (client.failed()) {
        std::printf("failed: %s\n", client.failure().c_str());
        return 1;
    }
    std::string message = argv[3];
    client.send({reinterpret_cast<const uint8_t *>(message.data()), message.size()});
    std::printf("connected; our fingerprint %s\n", sdp::fingerprint_text(certificate.fingerprint()).c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}
