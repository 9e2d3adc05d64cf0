#include "id_scan.h"

#include "debug_log.h"
#include "id_backup.h"
#include "id_file.h"
#include "id_file_lock.h"
#include "id_generator.h"
#include "log_path.h"

namespace {

void log_busy(const wchar_t *path)
{
    char text[LOG_PATH_BYTES];
    log_path(path, text);
    debug_print("Cardgate DLL: %s: in use by another process, left unchanged\n", text);
}

HRESULT generate(const wchar_t *path, std::span<uint8_t> id, id_kind kind)
{
    return kind == id_kind::aime ? generate_access_code(path, id.data(), id.size())
                                 : generate_felica_idm(path, id.data(), id.size());
}

}  // namespace

HRESULT scan_id_file(const wchar_t *path, std::span<uint8_t> id, bool generate_on, id_kind kind)
{
    if (names_a_device(path)) {
        char text[LOG_PATH_BYTES];
        log_path(path, text);
        debug_print("Cardgate DLL: %s: not a file\n", text);
        return generate_on ? E_FAIL : S_FALSE;
    }
    if (!generate_on) {
        // A file is only ever replaced whole, so reading needs no lock.
        return load_hex_id(path, id) == id_reading::read ? S_OK : S_FALSE;
    }

    id_file_lock lock = lock_id_file(path);
    if (!lock) {
        // Another host is storing this file: take its ID if it is there yet.
        if (load_hex_id(path, id) == id_reading::read) {
            return S_OK;
        }
        log_busy(path);
        return E_FAIL;
    }
    switch (load_hex_id(path, id)) {
    case id_reading::read:
        return S_OK;
    case id_reading::not_a_file:
        return E_FAIL;
    case id_reading::malformed:
        if (FAILED(keep_id_file_backup(path, "malformed"))) return E_FAIL;
        break;
    case id_reading::unreadable:
        if (FAILED(keep_id_file_backup(path, "unreadable"))) return E_FAIL;
        break;
    case id_reading::missing:
        break;
    }
    return generate(path, id, kind);
}
