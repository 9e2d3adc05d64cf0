#define _CRT_RAND_S
#include "id_generator.h"

#include <limits.h>
#include <stdlib.h>

#include "always_assert.h"
#include "debug_log.h"
#include "id_file.h"

static unsigned int random_value(void)
{
    unsigned int value;
    errno_t failed = rand_s(&value);
    ALWAYS_ASSERT(failed == 0);
    return value;
}

/* Uniform in 0 to 9: values of the top partial run of ten are drawn again,
 * so no digit is favoured. */
static uint8_t random_digit(void)
{
    const unsigned int limit = UINT_MAX - UINT_MAX % 10;
    unsigned int value;
    do {
        value = random_value();
    } while (value >= limit);
    return (uint8_t)(value % 10);
}

HRESULT generate_access_code(const wchar_t *path, uint8_t *bytes, size_t nbytes)
{
    ALWAYS_ASSERT(path != NULL);
    ALWAYS_ASSERT(bytes != NULL);
    ALWAYS_ASSERT(nbytes > 0);

    do {
        for (size_t i = 0; i < nbytes; i++) {
            uint8_t high = random_digit();
            bytes[i] = (uint8_t)(high << 4 | random_digit());
        }
    } while (bytes[0] >> 4 == 3);

    HRESULT result = store_hex_id(path, bytes, nbytes, FALSE);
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

    for (size_t i = 0; i < nbytes; i++) {
        bytes[i] = (uint8_t)random_value();
    }
    bytes[0] &= 0x0F;

    HRESULT result = store_hex_id(path, bytes, nbytes, TRUE);
    if (FAILED(result)) {
        return result;
    }
    debug_print("Cardgate DLL: Generated random FeliCa ID\n");
    return S_OK;
}
