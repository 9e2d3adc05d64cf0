#include "id_generator.h"

#include <bcrypt.h>
#include <limits.h>

#include <span>

#include "always_assert.h"
#include "debug_log.h"
#include "id_store.h"

namespace {

// One value from the system's random source; false, logged, when the source
// fails, which is the platform's failure and no caller's broken promise.
bool random_value(unsigned int &value)
{
    NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
        debug_print("Cardgate DLL: random source failed: %lx\n", static_cast<unsigned long>(status));
        return false;
    }
    return true;
}

// Uniform in 0 to 9: values of the top partial run of ten are drawn again,
// so no digit is favoured.
bool random_digit(uint8_t &digit)
{
    constexpr unsigned int limit = UINT_MAX - UINT_MAX % 10;
    unsigned int value;
    do {
        if (!random_value(value)) {
            return false;
        }
    } while (value >= limit);
    digit = static_cast<uint8_t>(value % 10);
    return true;
}

}  // namespace

HRESULT generate_access_code(const wchar_t *path, uint8_t *bytes, size_t nbytes)
{
    // NULL, not nullptr: the failure messages quote the checks as written.
    ALWAYS_ASSERT(path != NULL);
    ALWAYS_ASSERT(bytes != NULL);
    ALWAYS_ASSERT(nbytes > 0);

    std::span<uint8_t> id{bytes, nbytes};
    do {
        for (uint8_t &byte : id) {
            uint8_t high, low;
            if (!random_digit(high) || !random_digit(low)) {
                return E_FAIL;
            }
            byte = static_cast<uint8_t>(high << 4 | low);
        }
    } while (id[0] >> 4 == 3);

    HRESULT result = store_hex_id(path, id, false);
    if (FAILED(result)) {
        return result;
    }
    debug_print("Cardgate DLL: Generated random AiMe ID\n");
    return S_OK;
}

HRESULT generate_felica_idm(const wchar_t *path, uint8_t *bytes, size_t nbytes)
{
    ALWAYS_ASSERT(path != NULL);
    ALWAYS_ASSERT(bytes != NULL);
    ALWAYS_ASSERT(nbytes > 0);

    std::span<uint8_t> id{bytes, nbytes};
    for (uint8_t &byte : id) {
        unsigned int value;
        if (!random_value(value)) {
            return E_FAIL;
        }
        byte = static_cast<uint8_t>(value);
    }
    id[0] &= 0x0F;

    HRESULT result = store_hex_id(path, id, true);
    if (FAILED(result)) {
        return result;
    }
    debug_print("Cardgate DLL: Generated random FeliCa ID\n");
    return S_OK;
}
