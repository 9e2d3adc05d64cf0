/*
 * Runs the client side of a DTLS 1.2 session through Schannel, one datagram at a time, with
 * sending left to the out_ callback. start makes the first step of the handshake, receive feeds
 * each answer to step, and the caller has to call check_handshake regularly, as lost flights are
 * resent only there. Once Schannel reports success, handshake_done compares the page's certificate
 * with the offer's fingerprint, and only then does the state become connected, so that receive
 * decrypts and send encrypts. After a failure, receive, send and check_handshake do nothing.
 */
#include "dtls_client.h"

#include <schannel.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace channel {

namespace {

constexpr size_t RECORD_HEADER_SIZE = 13;
// Below a home network's MTU with room for IP and UDP headers.
constexpr size_t LARGEST_DATAGRAM = 1200;
constexpr auto RESEND_AFTER = std::chrono::milliseconds(400);
constexpr auto HANDSHAKE_TIME_OUT = std::chrono::seconds(8);
constexpr ULONG REQUEST_FLAGS = ISC_REQ_DATAGRAM | ISC_REQ_CONFIDENTIALITY | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_SEQUENCE_DETECT | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_MANUAL_CRED_VALIDATION | ISC_REQ_USE_SUPPLIED_CREDS;

std::string status_text(SECURITY_STATUS status)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

}  // namespace

std::vector<std::vector<uint8_t>> datagrams_of_records(std::span<const uint8_t> token, size_t most)
{
    std::vector<std::span<const uint8_t>> records;
    for (size_t at = 0; at < token.size();) {
        size_t size = token.size() - at;
        // The record's length is in the last two bytes of its 13-byte header. It is cut to what is
        // left of the token, and a rest shorter than a header is kept as one piece, so the walk
        // always moves on and ends.
        if (size >= RECORD_HEADER_SIZE) {
            size = std::min(size, RECORD_HEADER_SIZE + (token[at + 11] << 8 | token[at + 12]));
        }
        auto record = token.subspan(at, size);
        bool repeated = std::any_of(records.begin(), records.end(), [&](std::span<const uint8_t> earlier) {
            return std::equal(earlier.begin(), earlier.end(), record.begin(), record.end());
        });
        if (!repeated) records.push_back(record);
        at += size;
    }
    std::vector<std::vector<uint8_t>> datagrams;
    for (auto record : records) {
        // Records are never split: with a limit of 1200, records of 500, 600 and 300 bytes go out
        // as datagrams of 1100 and 300, and a record larger than the limit gets a datagram of its
        // own.
        if (datagrams.empty() || datagrams.back().size() + record.size() > most) datagrams.emplace_back();
        datagrams.back().insert(datagrams.back().end(), record.begin(), record.end());
    }
    return datagrams;
}

DtlsClient::DtlsClient(const PanelCertificate &certificate, const sdp::Fingerprint &peer_fingerprint, DatagramOut out)
    : out_(std::move(out)), peer_fingerprint_(peer_fingerprint)
{
    PCCERT_CONTEXT certificates[] = {certificate.context()};
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.cCreds = 1;
    settings.paCred = certificates;
    settings.grbitEnabledProtocols = SP_PROT_DTLS1_2_CLIENT;
    // The page's certificate is judged by its offer's fingerprint, not by a
    // certificate authority.
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    SECURITY_STATUS status =
        AcquireCredentialsHandleW(nullptr, const_cast<wchar_t *>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                  &settings, nullptr, nullptr, &credentials_, &expiry);
    if (status != SEC_E_OK) throw std::runtime_error("DTLS credentials refused: " + status_text(status));
}

DtlsClient::~DtlsClient()
{
    // The context was made from the credentials, so it goes first.
    if (have_context_) DeleteSecurityContext(&context_);
    FreeCredentialsHandle(&credentials_);
}

void DtlsClient::start(Clock::time_point now)
{
    started_ = last_progress_ = now;
    // There is no context yet, so step passes no input list and the call only produces the first
    // flight.
    step({}, now);
}

void DtlsClient::step(std::span<const uint8_t> input, Clock::time_point now)
{
    std::vector<uint8_t> pending(input.begin(), input.end());
    do {
        SecBuffer in[2] = {{static_cast<ULONG>(pending.size()), SECBUFFER_TOKEN, pending.data()},
                           {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc in_list{SECBUFFER_VERSION, 2, in};
        SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
        SecBufferDesc out_list{SECBUFFER_VERSION, 1, out};
        ULONG granted = 0;
        TimeStamp expiry;
        SECURITY_STATUS status =
            InitializeSecurityContextW(&credentials_, have_context_ ? &context_ : nullptr, nullptr, REQUEST_FLAGS, 0, 0,
                                       have_context_ ? &in_list : nullptr, 0, &context_, &out_list, &granted, &expiry);
        have_context_ = true;
        if (out[0].pvBuffer != nullptr) {
            if (out[0].cbBuffer > 0) {
                // A new flight shows that the handshake moved on, so the resend timer and its
                // doubling begin anew.
                send_flight({static_cast<const uint8_t *>(out[0].pvBuffer), out[0].cbBuffer});
                last_progress_ = now;
                resends_ = 0;
            }
            // ISC_REQ_ALLOCATE_MEMORY makes Schannel allocate the token, so it has to be given
            // back here, after send_flight has copied it.
            FreeContextBuffer(out[0].pvBuffer);
        }
        if (status == SEC_E_OK) {
            handshake_done();
            return;
        }
        if (status != SEC_I_CONTINUE_NEEDED && status != SEC_E_INCOMPLETE_MESSAGE) {
            fail("the DTLS handshake failed (" + status_text(status) + ")");
            return;
        }
        // What the call did not take is fed again, as one more input.
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0 && in[1].cbBuffer < pending.size()) {
            // The bytes not taken are the last ones: of 300 bytes with 100 extra, the first 200
            // go. Because the extra must be smaller than the input, pending shrinks each turn and
            // the loop ends.
            pending.erase(pending.begin(), pending.end() - in[1].cbBuffer);
        } else {
            pending.clear();
        }
    } while (!pending.empty());
}

void DtlsClient::send_flight(std::span<const uint8_t> token)
{
    last_flight_ = datagrams_of_records(token, LARGEST_DATAGRAM);
    for (const auto &datagram : last_flight_)
        out_(datagram);
}

void DtlsClient::handshake_done()
{
    PCCERT_CONTEXT peer = nullptr;
    SECURITY_STATUS status = QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &peer);
    if (status != SEC_E_OK || peer == nullptr) {
        fail("the page showed no DTLS certificate");
        return;
    }
    // The fingerprint has to be taken before the certificate context is freed.
    sdp::Fingerprint seen = certificate_fingerprint(peer);
    CertFreeCertificateContext(peer);
    if (seen != peer_fingerprint_) {
        fail("the page's DTLS certificate does not match the fingerprint of its offer");
        return;
    }
    // send needs these sizes, so they are read before the state becomes connected.
    status = QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (status != SEC_E_OK) {
        fail("DTLS record sizes unknown (" + status_text(status) + ")");
        return;
    }
    state_ = State::connected;
    last_flight_.clear();
}

void DtlsClient::receive(std::span<const uint8_t> datagram, Clock::time_point now,
                         const std::function<void(std::span<const uint8_t>)> &application_data)
{
    if (state_ == State::failed) return;
    if (state_ == State::handshaking) {
        step(datagram, now);
        return;
    }
    std::vector<uint8_t> pending(datagram.begin(), datagram.end());
    while (!pending.empty() && state_ == State::connected) {
        SecBuffer buffers[4] = {{static_cast<ULONG>(pending.size()), SECBUFFER_DATA, pending.data()},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc list{SECBUFFER_VERSION, 4, buffers};
        SECURITY_STATUS status = DecryptMessage(&context_, &list, 0, nullptr);
        if (status == SEC_I_CONTEXT_EXPIRED) {
            fail("the page closed the DTLS session");
            return;
        }
        // A record that does not decrypt (a stray or late one) is dropped,
        // as DTLS does; the rest of the datagram is not trusted either.
        if (status != SEC_E_OK) return;
        size_t extra = 0;
        for (const SecBuffer &buffer : buffers) {
            // DecryptMessage works in place, so the data handed on points into pending and is
            // valid only during the callback.
            if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer > 0) {
                application_data({static_cast<const uint8_t *>(buffer.pvBuffer), buffer.cbBuffer});
            }
            if (buffer.BufferType == SECBUFFER_EXTRA) extra = buffer.cbBuffer;
        }
        // A datagram may hold several records; extra counts the bytes after the one just
        // decrypted, and going on only while it is smaller than pending keeps the loop finite.
        if (extra == 0 || extra >= pending.size()) return;
        pending.erase(pending.begin(), pending.end() - extra);
    }
}

void DtlsClient::check_handshake(Clock::time_point now)
{
    if (state_ != State::handshaking || !have_context_) return;
    if (now - started_ > HANDSHAKE_TIME_OUT) {
        fail("the DTLS handshake did not finish in " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(HANDSHAKE_TIME_OUT).count()) + " s");
        return;
    }
    // The wait doubles from 400 ms to 800, 1600 and at most 3200. With no progress and frequent
    // calls the resends come about 0.4, 1.2, 2.8 and 6 s after the flight was sent; for the first
    // flight the next one, at 9.2 s, would fall past the 8 s limit.
    if (now - last_progress_ < RESEND_AFTER * (1 << std::min(resends_, 3))) return;
    for (const auto &datagram : last_flight_)
        out_(datagram);
    last_progress_ = now;
    ++resends_;
}

void DtlsClient::send(std::span<const uint8_t> data)
{
    if (state_ != State::connected) return;
    // Header, data and trailer lie one after the other in one buffer, as the record is encrypted
    // in place and sent as one piece.
    std::vector<uint8_t> record(sizes_.cbHeader + data.size() + sizes_.cbTrailer);
    std::copy(data.begin(), data.end(), record.begin() + sizes_.cbHeader);
    SecBuffer buffers[4] = {{sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                            {static_cast<ULONG>(data.size()), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
                            {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + data.size()},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc list{SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&context_, 0, &list, 0) != SEC_E_OK) return;
    // The sizes are read back after the call because the trailer may come out shorter than
    // cbTrailer, which is a maximum.
    out_(std::span(record).first(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer));
}

void DtlsClient::fail(std::string why)
{
    state_ = State::failed;
    failure_ = std::move(why);
    last_flight_.clear();
}

}  // namespace channel
