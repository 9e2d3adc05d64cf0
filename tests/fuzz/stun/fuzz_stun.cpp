// STUN checks as the panel reads them, both ways: a request written as the
// page writes one is read back as what it says and signed by its password
// only, and no byte of it can change without the request being refused; any
// other bytes the reader takes are a request whose fingerprint is right.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fake_hmac.h"
#include "fuzz_check.h"
#include "stun_message.h"

namespace {

void check_written_request(std::span<const uint8_t> input)
{
    if (input.size() < 14) return;
    stun::TransactionId transaction{};
    std::copy_n(input.begin(), transaction.size(), transaction.begin());
    bool use_candidate = input[12] & 1;
    uint8_t flip_at = input[13];
    auto rest = input.subspan(14, std::min<size_t>(input.size() - 14, stun::LARGEST_USERNAME));
    std::string username(rest.begin(), rest.end());
    if (username.empty()) username = "u";

    auto datagram = stun::write_binding_request(transaction, username, use_candidate, "password", fake_hmac);
    auto request = stun::read_binding_request(datagram);
    if (datagram.size() > stun::LARGEST_REQUEST) {
        FUZZ_CHECK(!request);
        return;
    }
    FUZZ_CHECK(request);
    FUZZ_CHECK(request->transaction == transaction);
    FUZZ_CHECK(request->username == username);
    FUZZ_CHECK(request->use_candidate == use_candidate);
    FUZZ_CHECK(stun::integrity_matches(*request, "password", fake_hmac));
    FUZZ_CHECK(!stun::integrity_matches(*request, "passwore", fake_hmac));

    datagram[flip_at % datagram.size()] ^= static_cast<uint8_t>(1u << (flip_at % 8));
    FUZZ_CHECK(!stun::read_binding_request(datagram));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::span<const uint8_t> input(data, size);
    if (auto request = stun::read_binding_request(input)) {
        FUZZ_CHECK(stun::looks_like_stun(input) && input.size() <= stun::LARGEST_REQUEST);
        FUZZ_CHECK(input[0] == 0x00 && input[1] == 0x01 && input.size() % 4 == 0);
        FUZZ_CHECK(!request->username.empty() && request->username.size() <= stun::LARGEST_USERNAME);
        FUZZ_CHECK(std::equal(request->transaction.begin(), request->transaction.end(), input.begin() + 8));
        uint32_t fingerprint = stun::crc32(input.first(input.size() - 8)) ^ 0x5354554E;
        auto tail = input.last(4);
        FUZZ_CHECK(fingerprint == static_cast<uint32_t>(tail[0] << 24 | tail[1] << 16 | tail[2] << 8 | tail[3]));
    }
    check_written_request(input);
    return 0;
}
