// The page's offer as the panel reads it, both ways: any text it accepts
// holds valid ICE credentials and a mid, and writes back to an offer read as
// the same; an offer written from any valid fields is read as those fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "sdp_answer.h"
#include "sdp_offer.h"

namespace {

std::string ice_text(std::string_view bytes, size_t least)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (char c : bytes.substr(0, 256))
        text += alphabet[static_cast<uint8_t>(c) % 64];
    while (text.size() < least)
        text += 'x';
    return text;
}

void check_written_offer(std::string_view input)
{
    if (input.size() < 40) return;
    sdp::Offer offer;
    std::copy_n(input.begin(), offer.fingerprint.size(), offer.fingerprint.begin());
    offer.sctp_port =
        static_cast<uint16_t>(1 + (static_cast<uint8_t>(input[32]) << 8 | static_cast<uint8_t>(input[33])) % 65535);
    offer.max_message_size = static_cast<uint8_t>(input[34]) * 1000u;
    offer.mid = ice_text(input.substr(35, 1 + static_cast<uint8_t>(input[35]) % 8), 1);
    size_t split = 36 + (input.size() - 36) / 2;
    offer.ice_ufrag = ice_text(input.substr(36, split - 36), 4);
    offer.ice_pwd = ice_text(input.substr(split), 22);
    auto read = sdp::read_offer(sdp::write_offer(offer));
    FUZZ_CHECK(read.offer && read.reason.empty());
    FUZZ_CHECK(*read.offer == offer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto read = sdp::read_offer(text);
    if (read.offer) {
        FUZZ_CHECK(read.reason.empty() && text.size() <= sdp::LARGEST_OFFER);
        FUZZ_CHECK(sdp::is_ice_text(read.offer->ice_ufrag, 4) && sdp::is_ice_text(read.offer->ice_pwd, 22));
        FUZZ_CHECK(!read.offer->mid.empty() && read.offer->sctp_port != 0);
        auto again = sdp::read_offer(sdp::write_offer(*read.offer));
        FUZZ_CHECK(again.offer && *again.offer == *read.offer);
    } else {
        FUZZ_CHECK(!read.reason.empty());
    }
    check_written_offer(text);
    return 0;
}
