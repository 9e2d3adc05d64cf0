// The panel's answer to a page's offer: an ICE-lite peer with one host
// candidate (the address the page reached the panel at), the DTLS client.
#pragma once

#include <string>

#include "sdp_offer.h"
#include "stun_message.h"

namespace sdp {

struct AnswerFields {
    std::string ice_ufrag;
    std::string ice_pwd;
    Fingerprint fingerprint{};
    stun::Endpoint candidate;
    uint16_t sctp_port = 5000;
    uint32_t max_message_size = 65536;
};

std::string write_answer(const Offer &offer, const AnswerFields &panel);

// An offer as a page writes one, for the tests and the fuzz target.
std::string write_offer(const Offer &offer);

}  // namespace sdp
