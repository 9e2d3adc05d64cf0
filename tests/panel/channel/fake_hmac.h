// A keyed stand-in for HMAC-SHA1 where the platform's is not at hand (the
// native tree): it differs for any change of key or data, which is all the
// STUN reader's tests need of it. The real one is tested against RFC 5769.
#pragma once

#include "stun_message.h"

inline stun::Integrity fake_hmac(std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    stun::Integrity out{};
    uint32_t state = stun::crc32(key);
    for (size_t round = 0; round < out.size(); round += 4) {
        state = stun::crc32(data) ^ (state * 2654435761u + static_cast<uint32_t>(round));
        for (size_t k = 0; k < 4; ++k)
            out[round + k] = static_cast<uint8_t>(state >> (8 * k));
    }
    return out;
}
