/*
 * Computes HMAC-SHA1 through one BCrypt provider that the constructor opens and copies of the
 * object share; each call hashes key and data in a single step and keeps nothing for the next.
 */
#include "hmac_sha1.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>
#include <string>

namespace channel {

void SystemHmacSha1::ProviderCloser::operator()(void *provider) const
{
    BCryptCloseAlgorithmProvider(provider, 0);
}

SystemHmacSha1::SystemHmacSha1()
{
    BCRYPT_ALG_HANDLE provider = nullptr;
    // The HMAC flag is what lets BCryptHash take a key with this provider.
    NTSTATUS status =
        BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (status < 0) {
        throw std::runtime_error("the system has no HMAC-SHA1 (BCrypt status " + std::to_string(status) + ")");
    }
    // Shared, so that copies of this object (as a std::function) use one provider.
    provider_ = std::shared_ptr<void>(provider, ProviderCloser{});
}

stun::Integrity SystemHmacSha1::operator()(std::span<const uint8_t> key, std::span<const uint8_t> data) const
{
    stun::Integrity out{};
    // BCrypt wants the output length to be exactly SHA-1's 20 bytes. The const_casts only fit its
    // signature: key and data are just read.
    NTSTATUS status = BCryptHash(provider_.get(), const_cast<PUCHAR>(key.data()), static_cast<ULONG>(key.size()),
                                 const_cast<PUCHAR>(data.data()), static_cast<ULONG>(data.size()), out.data(),
                                 static_cast<ULONG>(out.size()));
    if (status < 0) throw std::runtime_error("HMAC-SHA1 failed (BCrypt status " + std::to_string(status) + ")");
    return out;
}

}  // namespace channel
