// DTLS 1.2 as the client, through the system's Schannel: the page's
// browser is the server (the answer says a=setup:active). The handshake
// ends only when the page's certificate matches the fingerprint of its
// offer; records then carry SCTP's packets both ways.
#pragma once

#define SECURITY_WIN32
#include <windows.h>

#include <security.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "performance_clock.h"
#include "panel_certificate.h"

namespace channel {

class DtlsClient {
public:
    using DatagramOut = std::function<void(std::span<const uint8_t> datagram)>;
    using Clock = BoardClock;

    DtlsClient(const PanelCertificate &certificate, const sdp::Fingerprint &peer_fingerprint, DatagramOut out);
    ~DtlsClient();
    DtlsClient(const DtlsClient &) = delete;
    DtlsClient &operator=(const DtlsClient &) = delete;

    // Sends the first flight.
    void start(Clock::time_point now);
    // Takes one datagram from the peer; what it carries for the application
    // goes to `application_data`, record by record.
    void receive(std::span<const uint8_t> datagram, Clock::time_point now,
                 const std::function<void(std::span<const uint8_t>)> &application_data);
    // Sends the last flight again when the handshake has made no progress
    // for a while, and gives up after a few seconds.
    void check_handshake(Clock::time_point now);
    // One record of application data.
    void send(std::span<const uint8_t> data);

    bool connected() const { return state_ == State::connected; }
    bool failed() const { return state_ == State::failed; }
    // Why it failed, for the page and the console.
    const std::string &failure() const { return failure_; }

private:
    enum class State { handshaking, connected, failed };
    void step(std::span<const uint8_t> input, Clock::time_point now);
    void handshake_done();
    void fail(std::string why);
    void send_flight(std::span<const uint8_t> token);

    DatagramOut out_;
    sdp::Fingerprint peer_fingerprint_;
    CredHandle credentials_{};
    CtxtHandle context_{};
    bool have_context_ = false;
    State state_ = State::handshaking;
    std::string failure_;
    SecPkgContext_StreamSizes sizes_{};
    std::vector<std::vector<uint8_t>> last_flight_;
    Clock::time_point started_{}, last_progress_{};
    int resends_ = 0;
};

// Splits a token of DTLS records into datagrams of whole records no larger
// than `most` bytes (a record larger than that goes alone), and leaves out
// a record that repeats one before it in the same token.
std::vector<std::vector<uint8_t>> datagrams_of_records(std::span<const uint8_t> token, size_t most);

}  // namespace channel
