// One page's data channel, from its offer to its states: ICE-lite (STUN
// answered only for this page's credentials), the DTLS client, SCTP and
// DCEP, then the numbered states through the newest-state gate. No socket
// of its own: the caller hands it datagrams and time and sends what it
// gives back, so that the UDP socket lives exactly as long as this does.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "performance_clock.h"
#include "dtls_client.h"
#include "hmac_sha1.h"
#include "newest_state_gate.h"
#include "sctp_association.h"
#include "sdp_answer.h"
#include "wire_format.h"

namespace channel {

// How a channel ended: it failed or closed (the page goes back to its
// WebSocket), or the page broke its rules (the controller is closed).
enum class ChannelEnd { failed, protocol_error };

class PageChannel {
public:
    using Clock = BoardClock;
    struct Events {
        std::function<void(const stun::Endpoint &to, std::span<const uint8_t> datagram)> send_to;
        // A newer state, as the WebSocket's state frame, to apply as one.
        std::function<void(std::span<const uint8_t, wire::STATE_SIZE> state_frame)> state;
        // No state for a while during a hold: let go of what the page holds.
        std::function<void()> stalled;
        std::function<void()> opened;
        std::function<void(ChannelEnd end, const std::string &reason)> ended;
    };

    // Reads the offer; throws nothing, but gives `reason` and no channel
    // for an offer it cannot answer.
    struct Made {
        std::unique_ptr<PageChannel> channel;
        std::string answer;
        std::string reason;
    };
    static Made answer_offer(std::string_view offer_text, const stun::Endpoint &local,
                             const PanelCertificate &certificate, Events events, Clock::time_point now);

    ~PageChannel();
    void receive(const stun::Endpoint &from, std::span<const uint8_t> datagram, Clock::time_point now);
    // Timers of SCTP and DTLS, the stall watch and the opening deadline.
    void tick(Clock::time_point now);
    bool open() const { return open_; }
    // Whether the page holds something: the stall watch then needs a finer tick.
    bool holding() const { return gate_.holding(); }
    // Whether `from` is the address whose checks were answered: the page.
    bool is_peer(const stun::Endpoint &from) const
    {
        return peer_ && peer_->address == from.address && peer_->port == from.port;
    }
    bool ended() const { return ended_; }
    // Whether it ever opened, and so may have carried the page's state.
    bool ever_opened() const { return stream_.has_value(); }

private:
    PageChannel(const sdp::Offer &offer, const sdp::AnswerFields &answer, const PanelCertificate &certificate,
                Events events, Clock::time_point now);
    void on_stun(const stun::Endpoint &from, std::span<const uint8_t> datagram, Clock::time_point now);
    void on_sctp_message(uint16_t stream, uint32_t ppid, std::span<const uint8_t> message);
    void end(ChannelEnd how, const std::string &reason);

    sdp::Offer offer_;
    sdp::AnswerFields answer_;
    const PanelCertificate &certificate_;
    Events events_;
    SystemHmacSha1 hmac_;
    std::optional<stun::Endpoint> peer_;
    std::unique_ptr<DtlsClient> dtls_;
    std::unique_ptr<SctpAssociation> sctp_;
    std::optional<uint16_t> stream_;
    NewestStateGate gate_;
    Clock::time_point made_at_;
    Clock::time_point now_;
    bool open_ = false;
    bool ended_ = false;
};

// Time for usrsctp, which is one per process: the time since the last call.
void advance_sctp_time(BoardClock::time_point now);

// ICE credentials drawn from the system's random source.
std::string random_ice_text(size_t length);

}  // namespace channel
