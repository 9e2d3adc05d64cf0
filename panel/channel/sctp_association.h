// One SCTP association of a data channel, over usrsctp in AF_CONN mode: the
// panel hands it the packets that came out of DTLS and sends what it writes
// back through DTLS. Everything runs on the caller's thread: usrsctp is set
// up without threads of its own, and `advance_timers` drives its timers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

struct socket;

namespace channel {

class SctpAssociation {
public:
    // A packet for the peer, to go out through DTLS.
    using PacketOut = std::function<void(std::span<const uint8_t> packet)>;
    // A whole message from the peer, with its stream and payload protocol.
    using MessageIn = std::function<void(uint16_t stream, uint32_t ppid, std::span<const uint8_t> message)>;
    // The association is up (true) or has ended (false).
    using StateChange = std::function<void(bool up)>;

    SctpAssociation(uint16_t local_port, uint16_t remote_port, PacketOut packet_out, MessageIn message_in,
                    StateChange state_change);
    ~SctpAssociation();
    SctpAssociation(const SctpAssociation &) = delete;
    SctpAssociation &operator=(const SctpAssociation &) = delete;

    // Starts the association's handshake (both ends may; SCTP takes it).
    void connect();
    void receive_packet(std::span<const uint8_t> packet);
    // Sends one message; `newest_only` sends it unordered and never again
    // (a newer one says everything it says). False when SCTP refused it.
    bool send(uint16_t stream, uint32_t ppid, std::span<const uint8_t> message, bool newest_only);

    // Runs usrsctp's timers for every association after `elapsed_ms`.
    static void advance_timers(uint32_t elapsed_ms);

private:
    static int on_packet_out(void *address, void *packet, size_t size, uint8_t tos, uint8_t set_df);
    void on_notification(std::span<const uint8_t> notification);
    friend struct SctpReceiver;

    PacketOut packet_out_;
    MessageIn message_in_;
    StateChange state_change_;
    uint16_t remote_port_;
    struct socket *socket_ = nullptr;
};

}  // namespace channel
