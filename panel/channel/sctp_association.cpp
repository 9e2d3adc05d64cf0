#include "sctp_association.h"

#include <usrsctp.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace channel {

// usrsctp's receive callback, a friend so that it may reach the association.
struct SctpReceiver {
    static int on_receive(struct socket *, union sctp_sockstore, void *data, size_t size, struct sctp_rcvinfo info,
                          int flags, void *association_pointer)
    {
        auto *association = static_cast<SctpAssociation *>(association_pointer);
        if (data == nullptr) return 1;
        std::span<const uint8_t> bytes(static_cast<const uint8_t *>(data), size);
        if (flags & MSG_NOTIFICATION) {
            association->on_notification(bytes);
        } else if (association->message_in_) {
            association->message_in_(info.rcv_sid, ntohl(info.rcv_ppid), bytes);
        }
        // usrsctp hands over a buffer of its own allocator.
        std::free(data);
        return 1;
    }
};

namespace {

// usrsctp, started by the first association (SctpAssociation's constructor).
std::once_flag usrsctp_started;
bool usrsctp_running = false;

template <typename Value> void set_option(struct socket *socket, int level, int name, const Value &value)
{
    if (usrsctp_setsockopt(socket, level, name, &value, sizeof value) != 0) {
        throw std::runtime_error("usrsctp_setsockopt " + std::to_string(name) + " failed");
    }
}

sockaddr_conn conn_address(void *association, uint16_t port)
{
    sockaddr_conn address{};
    address.sconn_family = AF_CONN;
    address.sconn_port = htons(port);
    address.sconn_addr = association;
    return address;
}

}  // namespace

int SctpAssociation::on_packet_out(void *address, void *packet, size_t size, uint8_t, uint8_t)
{
    auto *association = static_cast<SctpAssociation *>(address);
    association->packet_out_({static_cast<const uint8_t *>(packet), size});
    return 0;
}

SctpAssociation::SctpAssociation(uint16_t local_port, uint16_t remote_port, PacketOut packet_out, MessageIn message_in,
                                 StateChange state_change)
    : packet_out_(std::move(packet_out)), message_in_(std::move(message_in)), state_change_(std::move(state_change)),
      remote_port_(remote_port)
{
    // Once per process and without threads: the panel's own thread feeds
    // usrsctp its packets and its time.
    std::call_once(usrsctp_started, [] {
        usrsctp_init_nothreads(0, &SctpAssociation::on_packet_out, nullptr);
        usrsctp_running = true;
    });

    usrsctp_register_address(this);
    socket_ = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, &SctpReceiver::on_receive, nullptr, 0, this);
    if (socket_ == nullptr) {
        usrsctp_deregister_address(this);
        throw std::runtime_error("usrsctp_socket failed");
    }
    try {
        usrsctp_set_non_blocking(socket_, 1);
        // Closing drops what is unsent at once: a state nobody waits for.
        set_option(socket_, SOL_SOCKET, SO_LINGER, linger{1, 0});
        set_option(socket_, IPPROTO_SCTP, SCTP_NODELAY, 1);
        // A home network's round trip is milliseconds, not the internet's
        // seconds: a lost handshake or DCEP ACK is sent again after 200 ms
        // rather than 3 s, and never waits more than a second.
        set_option(socket_, IPPROTO_SCTP, SCTP_RTOINFO, sctp_rtoinfo{SCTP_FUTURE_ASSOC, 200, 1000, 100});
        for (uint16_t type : {SCTP_ASSOC_CHANGE}) {
            sctp_event event{};
            event.se_assoc_id = SCTP_FUTURE_ASSOC;
            event.se_type = type;
            event.se_on = 1;
            set_option(socket_, IPPROTO_SCTP, SCTP_EVENT, event);
        }
        sockaddr_conn local = conn_address(this, local_port);
        if (usrsctp_bind(socket_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            throw std::runtime_error("usrsctp_bind failed");
        }
    } catch (...) {
        usrsctp_close(socket_);
        usrsctp_deregister_address(this);
        throw;
    }
}

SctpAssociation::~SctpAssociation()
{
    usrsctp_close(socket_);
    usrsctp_deregister_address(this);
}

void SctpAssociation::connect()
{
    sockaddr_conn remote = conn_address(this, remote_port_);
    // Non-blocking: EINPROGRESS is the handshake under way.
    usrsctp_connect(socket_, reinterpret_cast<sockaddr *>(&remote), sizeof remote);
}

void SctpAssociation::receive_packet(std::span<const uint8_t> packet)
{
    usrsctp_conninput(this, packet.data(), packet.size(), 0);
}

bool SctpAssociation::send(uint16_t stream, uint32_t ppid, std::span<const uint8_t> message, bool newest_only)
{
    sctp_sendv_spa send_info{};
    send_info.sendv_flags = SCTP_SEND_SNDINFO_VALID;
    send_info.sendv_sndinfo.snd_sid = stream;
    send_info.sendv_sndinfo.snd_ppid = htonl(ppid);
    send_info.sendv_sndinfo.snd_flags = SCTP_EOR;
    if (newest_only) {
        send_info.sendv_sndinfo.snd_flags |= SCTP_UNORDERED;
        send_info.sendv_flags |= SCTP_SEND_PRINFO_VALID;
        send_info.sendv_prinfo.pr_policy = SCTP_PR_SCTP_RTX;
        send_info.sendv_prinfo.pr_value = 0;
    }
    ssize_t sent = usrsctp_sendv(socket_, message.data(), message.size(), nullptr, 0, &send_info, sizeof send_info,
                                 SCTP_SENDV_SPA, 0);
    return sent == static_cast<ssize_t>(message.size());
}

void SctpAssociation::advance_timers(uint32_t elapsed_ms)
{
    // Before the first association usrsctp has no timers, nor the locks
    // around them: taking one then would wait for ever.
    if (!usrsctp_running) return;
    usrsctp_handle_timers(elapsed_ms);
}

void SctpAssociation::on_notification(std::span<const uint8_t> notification)
{
    if (notification.size() < sizeof(sctp_assoc_change)) return;
    sctp_assoc_change change;
    std::memcpy(&change, notification.data(), sizeof change);
    if (change.sac_type != SCTP_ASSOC_CHANGE || !state_change_) return;
    if (change.sac_state == SCTP_COMM_UP) state_change_(true);
    if (change.sac_state == SCTP_COMM_LOST || change.sac_state == SCTP_SHUTDOWN_COMP ||
        change.sac_state == SCTP_CANT_STR_ASSOC) {
        state_change_(false);
    }
}

}  // namespace channel
