#include "id_scan.h"

#include "debug_log.h"
#include "id_backup.h"
#include "id_file.h"
#include "id_file_lock.h"
#include "id_file_target.h"
#include "id_generator.h"
#include "id_store.h"

namespace {

// Draws the new ID before anything is kept or stored; keeps a malformed
// file; stores the ID; says so.
HRESULT generate(id_file_target &file, id_reading reading, std::span<uint8_t> id, id_kind kind)
{
    bool drawn = kind == id_kind::aime ? draw_access_code(id) : draw_felica_idm(id);
    if (!drawn) {
        return E_FAIL;
    }
    if (reading == id_reading::malformed && FAILED(keep_id_file_backup(file, "malformed"))) {
        return E_FAIL;
    }
    if (FAILED(store_hex_id(file, id, kind == id_kind::felica))) {
        return E_FAIL;
    }
    debug_print(kind == id_kind::aime ? "Cardgate DLL: Generated random AiMe ID\n"
                                      : "Cardgate DLL: Generated random FeliCa ID\n");
    return S_OK;
}

bool may_be_replaced(id_reading reading)
{
    return reading == id_reading::missing || reading == id_reading::empty || reading == id_reading::malformed;
}

}  // namespace

HRESULT scan_id_file(const wchar_t *path, std::span<uint8_t> id, bool generate_on, id_kind kind)
{
    id_file_target file;
    describe_id_file(path, file);
    if (names_a_device(path)) {
        debug_print("Cardgate DLL: %s: not a file\n", file.shown);
        return generate_on ? E_FAIL : S_FALSE;
    }

    // A file is only ever replaced whole, so reading needs no lock.
    id_reading reading = load_hex_id(file, id);
    if (reading == id_reading::read) {
        return S_OK;
    }
    if (!generate_on) {
        return S_FALSE;
    }
    if (reading == id_reading::not_a_file) {
        return E_FAIL;
    }
    if (!may_be_replaced(reading)) {
        return S_FALSE;
    }

    identify_id_file(file);
    win32::held_mutex lock = try_lock_id_file(file);
    if (!lock) {
        debug_print("Cardgate DLL: %s: another host is storing a new ID; no card this scan\n", file.shown);
        return S_FALSE;
    }
    // The other host may have stored its ID between the read and the lock.
    reading = load_hex_id(file, id, true);
    if (reading == id_reading::read) {
        return S_OK;
    }
    if (!may_be_replaced(reading)) {
        return S_FALSE;
    }
    return generate(file, reading, id, kind);
}
