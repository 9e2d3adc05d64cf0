#include "pairing_code.h"

#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr std::string_view ALPHABET = "abcdefghijkmnpqrstuvwxyz23456789";
constexpr size_t CODE_LENGTH = 16;
static_assert(ALPHABET.size() == 32, "5 bits per character");

}  // namespace

std::string new_pairing_code()
{
    std::array<uint8_t, CODE_LENGTH> random{};
    NTSTATUS status = BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        throw std::runtime_error("the system's random source failed (BCryptGenRandom status " +
                                 std::to_string(static_cast<unsigned long>(status)) + ")");
    }
    std::string code;
    for (uint8_t byte : random) {
        code += ALPHABET[byte % ALPHABET.size()];  // 256 is a multiple of 32: no bias
    }
    return code;
}

bool codes_match(std::string_view expected, std::string_view given)
{
    size_t difference = expected.size() ^ given.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        // Past the end of `given` compare with a NUL, which no code holds.
        unsigned char theirs = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ theirs;
    }
    return difference == 0;
}
