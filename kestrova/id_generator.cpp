// rand_s is declared only when this is defined before the runtime's headers.
#define _CRT_RAND_S
#include "id_generator.h"

#include <limits.h>
#include <stdlib.h>

#include <span>

#include "always_assert.h"
#include "debug_log.h"
#include "id_file.h"

namespace {

unsigned int random_value()
{
    unsigned int value;
    errno_t failed = rand_s(&value);
    ALWAYS_ASSERT(failed == 0);
    return value;
}

// Uniform in 0 to 9: values of the top partial run of ten are drawn again,
// so no digit is favoured.
uint8_t random_digit()
{
    constexpr unsigned int limit = UINT_MAX - UINT_MAX % 10;
    unsigned int value;
    do {
        value = random_value();
    } while (value >= limit);
    return static_cast<uint8_t>(value % 10);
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
            uint8_t high = random_digit();
            byte = static_cast<uint8_t>(high << 4 | random_digit());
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
        byte = static_cast<uint8_t>(random_value());
    }
    id[0] &= 0x0F;

    HRESULT result = store_hex_id(path, id, true);
    if (FAILED(result)) {
        return result;
    }
    debug_print("Cardgate DLL: Generated random FeliCa ID\n");
    return S_OK;
}
