// The card-reader exports: which card, if any, is at the reader on each poll,
// from the shared block or, on a triggered scan, from the ID files.
#include <string.h>
#include <windows.h>

#include <atomic>

#include "always_assert.h"
#include "block_access.h"
#include "card_config.h"
#include "display_request.h"
#include "host_interface.h"
#include "id_scan.h"
#include "performance_clock.h"
#include "shared_buffer.h"

namespace {

// Settings; all zero until aime_io_init.
constinit card_settings card_config = {};

constexpr SHORT KEY_DOWN_NOW = static_cast<SHORT>(0x8000);

// The ID last read, copied or generated; meaningful only while its flag is set.
constinit uint8_t aime_io_aime_id[AIME_ID_BYTES] = {};
constinit uint8_t aime_io_idm[FELICA_IDM_BYTES] = {};

// What the most recent poll for unit 0 left ready for the host: at most one.
constinit bool aime_io_have_aime = false;
constinit bool aime_io_have_felica = false;

// How far apart the looks at a card are: a feeder that copies the ID byte by
// byte at 100 ns a byte writes it in 1 us, so at 20 us two looks never both
// fall on one torn mix; three looks cost a poll at most 40 us.
constexpr long long CARD_LOOK_SPACING_US = 20;

void wait_card_look_spacing()
{
    performance_clock::spin_for_ns(CARD_LOOK_SPACING_US * 1000);
}

// The block has no lock, so a feeder may change the card while it is read:
// the card counts only when looks spaced apart agree, so no ID is ever half
// of one card and half of another.
void take_card_from_block(const shared_block &block)
{
    card_look look;
    if (!look_at_steady_card(block, look, wait_card_look_spacing) || !look.present) {
        return;
    }
    if (look.kind == CARD_KIND_AIME) {
        memcpy(aime_io_aime_id, look.id, sizeof aime_io_aime_id);
        aime_io_have_aime = true;
    } else if (look.kind == CARD_KIND_FELICA) {
        memcpy(aime_io_idm, look.id, sizeof aime_io_idm);
        aime_io_have_felica = true;
    }
}

// The feeder's one-shot request, taken here, or the scan key held down now.
bool scan_triggered(shared_block *block)
{
    if (block != nullptr && take_one_shot(block->card_scan_request)) {
        return true;
    }
    return (GetAsyncKeyState(card_config.scan) & KEY_DOWN_NOW) != 0;
}

// The Aime file, generated into when aimeGen is on; with aimeGen off, the
// FeliCa file the same way. A read failure never reaches the host; a failed
// generation does.
HRESULT scan_id_files()
{
    HRESULT result = scan_id_file(card_config.aime_path, aime_io_aime_id, card_config.aime_gen, id_kind::aime);
    if (result == S_OK) {
        aime_io_have_aime = true;
        return S_OK;
    }
    if (card_config.aime_gen) {
        return FAILED(result) ? result : S_OK;
    }
    result = scan_id_file(card_config.felica_path, aime_io_idm, card_config.felica_gen, id_kind::felica);
    if (result == S_OK) {
        aime_io_have_felica = true;
        return S_OK;
    }
    return FAILED(result) ? result : S_OK;
}

}  // namespace

extern "C" uint16_t aime_io_get_api_version()
{
    return AIME_IO_API_VERSION;
}

extern "C" HRESULT aime_io_init()
{
    load_card_config(&card_config, L".\\segatools.ini");
    map_shared_buffer();
    keep_display_on();
    return S_OK;
}

extern "C" HRESULT aime_io_nfc_poll(uint8_t unit_index)
{
    if (unit_index != 0) {
        return S_OK;
    }

    aime_io_have_aime = false;
    aime_io_have_felica = false;

    shared_block *block = shared_buffer.load(std::memory_order_acquire);
    if (block != nullptr) {
        if (look_at_card(*block).present) {
            // A card at the reader wins; a scan request waits until it is gone.
            take_card_from_block(*block);
            return S_OK;
        }
    }
    if (!scan_triggered(block)) {
        return S_OK;
    }
    return scan_id_files();
}

extern "C" HRESULT aime_io_nfc_get_aime_id(uint8_t unit_index, uint8_t *luid, size_t luid_size)
{
    // NULL, not nullptr: the failure messages quote the checks as written.
    ALWAYS_ASSERT(luid != NULL);
    ALWAYS_ASSERT(luid_size == sizeof(aime_io_aime_id));

    if (unit_index != 0 || !aime_io_have_aime) {
        return S_FALSE;
    }
    memcpy(luid, aime_io_aime_id, sizeof aime_io_aime_id);
    return S_OK;
}

extern "C" HRESULT aime_io_nfc_get_felica_id(uint8_t unit_index, uint64_t *IDm)
{
    ALWAYS_ASSERT(IDm != NULL);

    if (unit_index != 0 || !aime_io_have_felica) {
        return S_FALSE;
    }
    // The byte that came first is the most significant.
    uint64_t value = 0;
    for (uint8_t byte : aime_io_idm) {
        value = value << 8 | byte;
    }
    *IDm = value;
    return S_OK;
}

extern "C" void aime_io_led_set_color(uint8_t, uint8_t, uint8_t, uint8_t)
{
}
