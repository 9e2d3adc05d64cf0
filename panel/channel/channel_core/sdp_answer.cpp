/*
 * Builds SDP texts from a list of lines joined in a fixed order, each ended by CRLF. In the answer
 * only the mid comes from the offer; the rest is constant or comes from the panel's own fields.
 * The offer writer puts out the same attributes that read_offer looks for.
 */
#include "sdp_answer.h"

#include <initializer_list>

namespace sdp {

namespace {

std::string address_text(const stun::Endpoint &endpoint)
{
    std::string text;
    for (uint8_t part : endpoint.address) {
        if (!text.empty()) text += '.';
        text += std::to_string(part);
    }
    return text;
}

std::string lines(std::initializer_list<std::string> each)
{
    std::string text;
    for (const std::string &line : each)
        text += line + "\r\n";
    return text;
}

}  // namespace

std::string write_answer(const Offer &offer, const AnswerFields &panel)
{
    std::string address = address_text(panel.candidate);
    std::string port = std::to_string(panel.candidate.port);
    // The BUNDLE group and a=mid must name the offer's own mid, or the page could not match the
    // answer's section to its offer. The m= and c= lines and the candidate take address and port
    // from the same endpoint, so that they agree.
    return lines({"v=0", "o=- 1 1 IN IP4 " + address, "s=-", "t=0 0", "a=group:BUNDLE " + offer.mid, "a=ice-lite",
                  "m=application " + port + " UDP/DTLS/SCTP webrtc-datachannel", "c=IN IP4 " + address,
                  "a=mid:" + offer.mid, "a=ice-ufrag:" + panel.ice_ufrag, "a=ice-pwd:" + panel.ice_pwd,
                  "a=fingerprint:sha-256 " + fingerprint_text(panel.fingerprint), "a=setup:active",
                  "a=sctp-port:" + std::to_string(panel.sctp_port),
                  "a=max-message-size:" + std::to_string(panel.max_message_size),
                  "a=candidate:1 1 udp 2130706431 " + address + " " + port + " typ host", "a=end-of-candidates"});
}

std::string write_offer(const Offer &offer)
{
    // a=setup:actpass leaves the DTLS role to the answerer, one of the two values read_offer
    // accepts.
    return lines({"v=0", "o=- 4611731400430051336 2 IN IP4 127.0.0.1", "s=-", "t=0 0", "a=group:BUNDLE " + offer.mid,
                  "a=extmap-allow-mixed", "a=msid-semantic: WMS", "m=application 9 UDP/DTLS/SCTP webrtc-datachannel",
                  "c=IN IP4 0.0.0.0", "a=ice-ufrag:" + offer.ice_ufrag, "a=ice-pwd:" + offer.ice_pwd,
                  "a=ice-options:trickle", "a=fingerprint:sha-256 " + fingerprint_text(offer.fingerprint),
                  "a=setup:actpass", "a=mid:" + offer.mid, "a=sctp-port:" + std::to_string(offer.sctp_port),
                  "a=max-message-size:" + std::to_string(offer.max_message_size)});
}

}  // namespace sdp
