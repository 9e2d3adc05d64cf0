// HMAC-SHA1 from the system (BCrypt), which STUN's MESSAGE-INTEGRITY uses.
#pragma once

#include <memory>
#include <span>

#include "stun_message.h"

namespace channel {

class SystemHmacSha1 {
public:
    // Opens the system's HMAC-SHA1; throws std::runtime_error when it has none.
    SystemHmacSha1();
    stun::Integrity operator()(std::span<const uint8_t> key, std::span<const uint8_t> data) const;

private:
    struct ProviderCloser {
        void operator()(void *provider) const;
    };
    std::shared_ptr<void> provider_;
};

}  // namespace channel
