/*
 * Turns a page's offer and its datagrams into controller states for the owner. The first STUN
 * check with the right credentials fixes the peer's address and starts DTLS; once DTLS is
 * connected, SCTP runs over it, and the page's DCEP OPEN opens the channel. Messages after that
 * are decoded and pass the gate before they reach the owner. Datagrams come in through receive(),
 * while tick() drives the timers and deadlines, so the owner has to keep calling both. Failures
 * and broken rules meet in end(), after which both calls do nothing.
 */
#include "page_channel.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

#include "channel_frame.h"
#include "dcep_message.h"

namespace channel {

namespace {

// The panel's SCTP port, as its answer says.
constexpr uint16_t PANEL_SCTP_PORT = 5000;
// A page that has not opened its channel by then has no UDP path to the
// panel (a firewall, most often); it stays on its WebSocket.
constexpr auto OPENING_TIME_OUT = std::chrono::seconds(10);

}  // namespace

std::string random_ice_text(size_t length)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string random(length, '\0');
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(random.data()), static_cast<ULONG>(length),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
        throw std::runtime_error("the system's random source failed");
    }
    // 64 divides 256, so each letter stands for exactly four byte values and none is favoured:
    // byte 200 gives 200 % 64 = 8, the letter I.
    for (char &c : random)
        c = alphabet[static_cast<uint8_t>(c) % 64];
    return random;
}

// The last time is static because usrsctp's timers serve the whole process: when several channels
// tick, each passes on only the time since the previous call, not the same interval again. The
// first call, or a clock that has not moved forward, only sets the starting point.
void advance_sctp_time(BoardClock::time_point now)
{
    static std::optional<BoardClock::time_point> last;
    if (last && now > *last) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *last);
        // Returning without moving the last time lets short intervals add up. Fractions are kept
        // too: with calls 2.6 ms apart, the first interval passes on 2 and leaves 0.6, the next
        // passes on 3.
        if (elapsed.count() == 0) return;
        SctpAssociation::advance_timers(static_cast<uint32_t>(elapsed.count()));
        *last += elapsed;
        return;
    }
    last = now;
}

PageChannel::Made PageChannel::answer_offer(std::string_view offer_text, const stun::Endpoint &local,
                                            const PanelCertificate &certificate, Events events, Clock::time_point now)
{
    sdp::OfferOrReason read = sdp::read_offer(offer_text);
    if (!read.offer) return {nullptr, {}, read.reason};
    // A character carries six random bits, so the user name gets 48 and the password 144, above
    // the 24 and 128 that ICE asks for.
    sdp::AnswerFields answer{
        random_ice_text(8), random_ice_text(24), certificate.fingerprint(), local, PANEL_SCTP_PORT, 65536};
    std::string text = sdp::write_answer(*read.offer, answer);
    return {std::unique_ptr<PageChannel>(new PageChannel(*read.offer, answer, certificate, std::move(events), now)),
            text,
            {}};
}

// The certificate is held by reference and must outlive the channel. Of the events, send_to and
// state are called without a test and must be set; the others may be empty.
PageChannel::PageChannel(const sdp::Offer &offer, const sdp::AnswerFields &answer, const PanelCertificate &certificate,
                         Events events, Clock::time_point now)
    : offer_(offer), answer_(answer), certificate_(certificate), events_(std::move(events)), made_at_(now), now_(now)
{
}

// sctp_ is declared after dtls_ and so is destroyed first: a packet it sends while closing still
// finds dtls_ alive.
PageChannel::~PageChannel()
{
    // What SCTP says while it closes is no news for the owner.
    ended_ = true;
}

void PageChannel::receive(const stun::Endpoint &from, std::span<const uint8_t> datagram, Clock::time_point now)
{
    if (ended_) return;
    now_ = now;
    if (stun::looks_like_stun(datagram)) {
        on_stun(from, datagram, now);
        return;
    }
    // DTLS only from the address whose checks were answered; nothing else
    // is looked at.
    if (!is_peer(from) || !dtls_ || datagram.empty() || datagram[0] < 20 || datagram[0] > 63) return;
    // Application data that comes before sctp_ exists is dropped.
    dtls_->receive(datagram, now, [this](std::span<const uint8_t> packet) {
        if (sctp_) sctp_->receive_packet(packet);
    });
    if (dtls_->failed()) {
        end(ChannelEnd::failed, dtls_->failure());
        return;
    }
    if (dtls_->connected() && !sctp_) {
        sctp_ = std::make_unique<SctpAssociation>(
            PANEL_SCTP_PORT, offer_.sctp_port, [this](std::span<const uint8_t> packet) { dtls_->send(packet); },
            [this](uint16_t stream, uint32_t ppid, std::span<const uint8_t> message) {
                on_sctp_message(stream, ppid, message);
            },
            [this](bool up) {
                // An association that comes up opens nothing yet: open_ waits for the page's DCEP
                // OPEN.
                if (!up) end(ChannelEnd::failed, "the page's channel closed");
            });
        sctp_->connect();
    }
}

void PageChannel::on_stun(const stun::Endpoint &from, std::span<const uint8_t> datagram, Clock::time_point now)
{
    auto request = stun::read_binding_request(datagram);
    // Only this page's checks: its username and a valid integrity under
    // the password the panel gave it. Anything else gets no answer at all.
    if (!request || request->username != answer_.ice_ufrag + ":" + offer_.ice_ufrag ||
        !stun::integrity_matches(*request, answer_.ice_pwd, hmac_)) {
        return;
    }
    auto reply = stun::write_binding_success(request->transaction, from, answer_.ice_pwd, hmac_);
    // The panel never answers a check with more bytes than the check had.
    if (reply.size() <= datagram.size()) events_.send_to(from, reply);
    // DTLS can start only now, because its first flight needs an address to go to. Later valid
    // checks are answered but move neither the peer nor the handshake.
    if (!peer_) {
        peer_ = from;
        dtls_ = std::make_unique<DtlsClient>(certificate_, offer_.fingerprint,
                                             [this](std::span<const uint8_t> out) { events_.send_to(*peer_, out); });
        dtls_->start(now);
    }
}

void PageChannel::on_sctp_message(uint16_t stream, uint32_t ppid, std::span<const uint8_t> message)
{
    if (ended_) return;
    if (ppid == dcep::PPID_CONTROL) {
        if (message.size() == 1 && message[0] == dcep::ACK) return;
        auto open = dcep::read_open(message);
        if (!open) return end(ChannelEnd::protocol_error, "a data channel message that is no DCEP OPEN");
        if (stream_) return end(ChannelEnd::protocol_error, "a second data channel: one per controller");
        if (!open->is_newest_state()) {
            return end(ChannelEnd::protocol_error, "a data channel that is not unordered without retransmissions");
        }
        stream_ = stream;
        // The last argument keeps the ACK ordered and retransmitted, so a lost one is sent again.
        sctp_->send(stream, dcep::PPID_CONTROL, dcep::write_ack(), false);
        open_ = true;
        if (events_.opened) events_.opened();
        return;
    }
    if (!stream_ || stream != *stream_ || (ppid != dcep::PPID_BINARY && ppid != dcep::PPID_BINARY_EMPTY)) {
        return end(ChannelEnd::protocol_error, "a channel message outside the page's one channel");
    }
    Decoded decoded = decode(message);
    if (auto *malformed = std::get_if<wire::Malformed>(&decoded))
        return end(ChannelEnd::protocol_error, malformed->reason);
    const auto &numbered = std::get<NumberedState>(decoded);
    bool holds =
        std::any_of(numbered.state.cells.begin(), numbered.state.cells.end(), [](uint8_t c) { return c != 0; }) ||
        std::any_of(numbered.state.beams.begin(), numbered.state.beams.end(), [](bool b) { return b; }) ||
        numbered.state.test || numbered.state.service;
    if (gate_.take(numbered.sequence, numbered.page_ms, holds, now_.time_since_epoch()) !=
        NewestStateGate::Verdict::taken)
        return;
    // Rebuilds the WebSocket's frame: its type byte, then the message without the channel's own
    // header. The array has room for STATE_SIZE - 1 bytes after the type, and the copy must not
    // bring more.
    std::array<uint8_t, wire::STATE_SIZE> state_frame{static_cast<uint8_t>(wire::PageMessage::state)};
    std::copy(message.begin() + CHANNEL_STATE_HEADER, message.end(), state_frame.begin() + 1);
    events_.state(state_frame);
}

void PageChannel::tick(Clock::time_point now)
{
    if (ended_) return;
    now_ = now;
    advance_sctp_time(now);
    if (dtls_) {
        dtls_->check_handshake(now);
        if (dtls_->failed()) return end(ChannelEnd::failed, dtls_->failure());
    }
    if (!open_ && now - made_at_ > OPENING_TIME_OUT) {
        return end(ChannelEnd::failed,
                   peer_ ? "the channel did not open in 10 s" : "no UDP reached the panel in 10 s (a firewall?)");
    }
    if (gate_.stalled(now.time_since_epoch()) && events_.stalled) events_.stalled();
}

void PageChannel::end(ChannelEnd how, const std::string &reason)
{
    // Only the first reason reaches the owner. The flag is set before the callback, so a nested
    // call returns here; dtls_ and sctp_ stay in place, since this can run inside a callback of
    // sctp_.
    if (ended_) return;
    ended_ = true;
    open_ = false;
    if (events_.ended) events_.ended(how, reason);
}

}  // namespace channel
