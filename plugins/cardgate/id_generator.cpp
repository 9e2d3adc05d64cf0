#include "id_generator.h"

#include <windows.h>

#include <bcrypt.h>
#include <limits.h>

#include "always_assert.h"
#include "cardgate_lines.h"
#include "debug_log.h"

namespace {

// One value from the system's random source; false, logged, when the source
// fails, which is the platform's failure and no caller's broken promise.
bool random_value(unsigned int &value)
{
    NTSTATUS status =
        BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
        debug_print(LINE_RANDOM_FAILED, static_cast<unsigned long>(status));
        return false;
    }
    return true;
}

// Uniform in 0 to 9: values of the top partial run of ten are drawn again,
// so no digit is favoured.
bool random_digit(uint8_t &digit)
{
    constexpr unsigned int WHOLE_RUNS_END = UINT_MAX - UINT_MAX % 10;
    unsigned int value;
    do {
        if (!random_value(value)) {
            return false;
        }
    } while (value >= WHOLE_RUNS_END);
    digit = static_cast<uint8_t>(value % 10);
    return true;
}

}  // namespace

bool draw_access_code(std::span<uint8_t> id)
{
    ALWAYS_ASSERT(!id.empty());
    do {
        for (uint8_t &byte : id) {
            uint8_t high, low;
            if (!random_digit(high) || !random_digit(low)) {
                return false;
            }
            byte = static_cast<uint8_t>(high << 4 | low);
        }
    } while (id[0] >> 4 == 3);
    return true;
}

bool draw_felica_idm(std::span<uint8_t> id)
{
    ALWAYS_ASSERT(!id.empty());
    for (uint8_t &byte : id) {
        unsigned int value;
        if (!random_value(value)) {
            return false;
        }
        byte = static_cast<uint8_t>(value);
    }
    id[0] &= 0x0F;
    return true;
}
