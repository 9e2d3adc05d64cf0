#include "id_scan.h"

#include "cardgate_lines.h"
#include "debug_log.h"
#include "handle_owners.h"
#include "id_aside.h"
#include "id_file.h"
#include "id_file_target.h"
#include "id_generator.h"
#include "id_publish.h"
#include "performance_clock.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file that changes between every look is being written: after this many
// looks the scan gives no card, and the next scan reads what was written.
constexpr int MOST_LOOKS = 3;

// How long a state that the watch judged, and that gave no new ID, is taken
// as judged while neither the file nor its folder changes: a held file, a
// read-only folder or a full disk is tried again on every poll while the
// scan key is held, but watched again only once a second.
constexpr int64_t JUDGED_BACKOFF_MS = 1000;

// How long after a file was last seen in the middle of a delete-and-rename
// save a new sighting still belongs to the same save, and is not logged.
constexpr int64_t MOVING_EPISODE_MS = 1000;

// A state of the file that the watch judged and that no new ID replaced: the
// look, the folder as it stood after the attempt, when, and where the file
// leads (for an empty or malformed one).
struct judged_state {
    bool kept = false;
    id_reading reading = id_reading::missing;
    id_file_state file;
    id_file_state folder;
    int64_t at = 0;
    wchar_t final_path[ID_FILE_NAME_CHARS] = {};
};

// Per kind of file: what the last look learned, the state last judged, and
// when the file was last seen moving (0: not in a save now).
struct id_file_memory {
    id_look_memory look;
    judged_state judged;
    int64_t seen_moving_at = 0;
};
constinit id_file_memory memories[2] = {};

bool within_ms(int64_t since, int64_t ms)
{
    return performance_clock::now() - since < performance_clock::from_ms(ms);
}

const char *reading_word(id_reading reading)
{
    return reading == id_reading::empty ? "empty" : "malformed";
}

void log_look(const id_file_target &file, const id_file_look &look, id_file_memory &memory)
{
    switch (look.reading) {
    case id_reading::read:
    case id_reading::missing:
        break;
    case id_reading::unreadable:
        if (!file.named) {
            debug_print(LINE_NAME_TOO_LONG, file.shown);
        } else if (look.fault.moving) {
            // Once per save: a program saving again and again is one episode.
            bool same_episode = memory.seen_moving_at != 0 && within_ms(memory.seen_moving_at, MOVING_EPISODE_MS);
            memory.seen_moving_at = performance_clock::now();
            if (!same_episode) debug_print(LINE_BEING_SAVED, file.shown);
        } else {
            debug_print(LINE_CANNOT_BE_READ, file.shown, look.fault.error);
        }
        break;
    case id_reading::not_a_file:
        debug_print(LINE_NOT_A_FILE, file.shown);
        break;
    case id_reading::misspelled:
        debug_print(LINE_MISSPELLED, file.shown, look.fault.text.what, look.fault.text.at);
        break;
    case id_reading::empty:
    case id_reading::malformed:
        if (look.fault.far_too_large) {
            // A double holds any file size exactly enough, and the Windows printf formats it.
            debug_print(LINE_FAR_TOO_LARGE, file.shown, static_cast<double>(look.state.size));
        } else {
            debug_print(LINE_MALFORMED, file.shown, look.fault.text.index, look.fault.text.result);
        }
        break;
    }
}

bool may_give_way(id_reading reading)
{
    return reading == id_reading::missing || reading == id_reading::empty || reading == id_reading::malformed;
}

// What keeps a new ID from the file's place whatever a second look finds:
// logged with the look, and E_FAIL; S_OK when nothing does.
HRESULT obstacle(const id_file_target &file, const id_file_look &look, id_file_memory &memory)
{
    if (look.reading == id_reading::missing) {
        if (!file.named) {
            log_open_failure(file, ERROR_FILE_NOT_FOUND);  // An empty name names no file.
            return E_FAIL;
        }
        if (look.state.folder) {
            log_open_failure(file, ERROR_ACCESS_DENIED);
            debug_print(LINE_FOLDER_IN_PLACE, file.shown);
            return E_FAIL;
        }
        return S_OK;
    }
    if (look.state.names > 1) {
        // A new file at one name would part it from the others, and writing
        // in place cannot be made safe against another host doing the same.
        log_look(file, look, memory);
        debug_print(LINE_HARD_LINKED, file.shown, reading_word(look.reading), look.state.names);
        return E_FAIL;
    }
    if (look.reading == id_reading::malformed) {
        int backup = first_free_backup(file);
        if (backup < 0) {
            log_look(file, look, memory);
            log_no_backup(file, backup);
            return E_FAIL;
        }
    }
    return S_OK;
}

// Logs that an empty or malformed file stays, because it cannot be removed
// or moved aside now.
void log_cannot_clear(const id_file_target &file, id_reading reading, DWORD error)
{
    if (reading == id_reading::empty) {
        debug_print(LINE_CANNOT_REMOVE_EMPTY, file.shown, error);
    } else {
        log_cannot_move_aside(file, error);
    }
}

// True when the watch judged this look at this file less than the back-off
// ago; the folder is compared apart.
bool judged_look(const id_file_look &look, const judged_state &judged)
{
    return judged.kept && judged.reading == look.reading && same_state(judged.file, look.state) &&
           within_ms(judged.at, JUDGED_BACKOFF_MS);
}

// Keeps the state an attempt left; the back-off runs from the watch.
void remember_judged(const id_file_look &look, const id_file_state &folder, bool watched, judged_state &judged)
{
    judged.kept = true;
    judged.reading = look.reading;
    judged.file = look.state;
    judged.folder = folder;
    if (watched) judged.at = performance_clock::now();
}

// A missing file: the new ID goes where a file created at the name would be.
publish_outcome publish_where_none_is(const id_file_target &file, const id_line &line)
{
    wchar_t final_path[ID_FILE_NAME_CHARS];
    publish_outcome where = find_final_path(file, final_path);
    if (where == publish_outcome::failed) return where;
    if (where == publish_outcome::lost) {
        // Something stands at the name that the look did not find as a
        // file: another host's file arriving, or a link whose target is
        // missing, which no final path names.
        DWORD attributes = GetFileAttributesW(file.name);
        bool dangling = attributes == INVALID_FILE_ATTRIBUTES ||
                        ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !(attributes & FILE_ATTRIBUTE_DIRECTORY));
        return dangling ? publish_through_link(file, line) : publish_outcome::lost;
    }
    staged_id staged;
    if (!stage_id(file, final_path, line, staged)) return publish_outcome::failed;
    DWORD error = 0;
    return publish_staged_id(file, staged, error);
}

// An empty or malformed file: held so that no one can write it, checked to
// be what the looks found, moved aside (deleted when empty: nothing to
// keep), and the new ID published in its place. lost when the file changed
// or another host's ID stands there first.
// final_path: the file itself, a link's target rather than the link; found
// here unless known (asking the system costs more than the rest of a poll).
publish_outcome publish_over(const id_file_target &file, const id_file_look &look, std::span<uint8_t> id,
                             const id_line &line, wchar_t (&final_path)[ID_FILE_NAME_CHARS], bool known)
{
    if (!known) {
        win32::unique_file named{
            CreateFileW(file.name, FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr)};
        if (!named) return publish_outcome::lost;
        final_path_of(named.get(), file.name, final_path);
    }
    win32::unique_file held{
        CreateFileW(final_path, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
    if (!held) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return publish_outcome::lost;
        // Another host moving it aside, or another program writing it or
        // holding it whole: the caller looks again before it says so.
        if (error == ERROR_SHARING_VIOLATION) return publish_outcome::busy;
        log_cannot_clear(file, look.reading, error);
        return publish_outcome::failed;
    }
    uint8_t again[16];
    id_file_look now = read_open_id_file(held.get(), std::span<uint8_t>(again, id.size()));
    if (now.reading != look.reading || !same_state(now.state, look.state)) return publish_outcome::lost;

    staged_id staged;
    if (!stage_id(file, final_path, line, staged)) return publish_outcome::failed;
    DWORD error = 0;
    if (look.reading == id_reading::empty) {
        FILE_DISPOSITION_INFO gone{TRUE};
        if (!SetFileInformationByHandle(held.get(), FileDispositionInfo, &gone, sizeof gone)) {
            log_cannot_clear(file, look.reading, GetLastError());
            drop_staged_id(staged);
            return publish_outcome::failed;
        }
        held.reset();
        return publish_staged_id(file, staged, error);
    }

    int backup = move_aside(file, held.get());
    if (backup < 0) {
        drop_staged_id(staged);
        return publish_outcome::failed;
    }
    publish_outcome outcome = publish_staged_id(file, staged, error);
    // A file that went back to its name was never moved, as far as anyone
    // need know; one that stays aside is the player's, and the log says where.
    if (outcome != publish_outcome::failed || !move_back(held.get(), final_path)) log_moved_aside(file, backup);
    return outcome;
}

// Watches the file for ID_FILE_RELOOK_MS, a look every millisecond or so:
// true when every look found what `look` found, else the look that did not.
// One look after a pause is not enough: a program that saves by deleting and
// renaming shows no file for about a third of the time it saves.
bool stays_unchanged(const id_file_target &file, std::span<uint8_t> id, id_look_memory &memory,
                     const id_file_look &look, id_file_look &changed)
{
    const int64_t start = performance_clock::now();
    const int64_t watched = performance_clock::from_ms(ID_FILE_RELOOK_MS);
    do {
        Sleep(1);
        changed = look_at_id_file(file, id, memory);
        if (changed.reading != look.reading || !same_state(changed.state, look.state)) return false;
    } while (performance_clock::now() - start < watched);
    return true;
}

}  // namespace

HRESULT scan_id_file(const wchar_t *path, std::span<uint8_t> id, bool generate_on, id_kind kind)
{
    id_file_target file;
    describe_id_file(path, file);
    if (names_a_device(path)) {
        debug_print(LINE_NOT_A_FILE, file.shown);
        return generate_on ? E_FAIL : S_FALSE;
    }

    id_file_memory &memory = memories[kind == id_kind::aime ? 0 : 1];
    id_file_look look = look_at_id_file(file, id, memory.look);
    bool judged = false;
    id_file_state folder;
    for (int looks = 1;; looks++) {
        if (look.reading == id_reading::read) {
            memory.judged.kept = false;
            return S_OK;
        }
        if (!generate_on || !may_give_way(look.reading)) {
            log_look(file, look, memory);
            return generate_on && look.reading == id_reading::not_a_file ? E_FAIL : S_FALSE;
        }
        HRESULT blocked = obstacle(file, look, memory);
        if (blocked != S_OK) return blocked;
        if (looks == 1 && (look.reading == id_reading::missing || judged_look(look, memory.judged))) {
            folder = look_at_folder(file);
            // No folder to hold a file: nothing to watch for, no file can come.
            if (!folder.present && look.reading == id_reading::missing) {
                log_open_failure(file, ERROR_PATH_NOT_FOUND);
                return E_FAIL;
            }
            judged = judged_look(look, memory.judged) && same_state(folder, memory.judged.folder);
            if (judged) break;
        }
        if (looks == MOST_LOOKS) {
            log_look(file, look, memory);
            return S_FALSE;
        }
        // Another program may be saving the file right now: a new ID only
        // for a file that stays so, unchanged, for a moment.
        id_file_look again;
        if (stays_unchanged(file, id, memory.look, look, again)) break;
        look = again;
    }
    log_look(file, look, memory);

    bool drawn = kind == id_kind::aime ? draw_access_code(id) : draw_felica_idm(id);
    if (!drawn) {
        memory.judged.final_path[0] = L'\0';  // not learnt this time
        remember_judged(look, judged ? folder : look_at_folder(file), !judged, memory.judged);
        return E_FAIL;
    }
    id_line line = format_id_line(id, kind == id_kind::felica);
    memory.look.kept = false;
    publish_outcome outcome = look.reading == id_reading::missing
                                  ? publish_where_none_is(file, line)
                                  : publish_over(file, look, id, line, memory.judged.final_path,
                                                 judged && memory.judged.final_path[0] != L'\0');
    if (outcome == publish_outcome::failed) {
        // A failed store may have come and gone in the folder.
        remember_judged(look, look_at_folder(file), !judged, memory.judged);
        return E_FAIL;
    }
    memory.judged.kept = false;
    if (outcome == publish_outcome::published) {
        debug_print(kind == id_kind::aime ? LINE_GENERATED_AIME : LINE_GENERATED_FELICA);
        return S_OK;
    }
    // Another file stood there first, or another host is putting one there:
    // hand out what it holds. One written in place may show short for a
    // moment. A file the watch already found held was just looked at.
    for (int attempt = 0; attempt < (judged ? 0 : 3); attempt++) {
        if (attempt > 0) Sleep(ID_FILE_RELOOK_MS);
        if (look_at_id_file(file, id, memory.look).reading == id_reading::read) return S_OK;
    }
    if (outcome == publish_outcome::busy) {
        log_cannot_clear(file, look.reading, ERROR_SHARING_VIOLATION);
        remember_judged(look, judged ? folder : look_at_folder(file), !judged, memory.judged);
        return E_FAIL;
    }
    return S_FALSE;
}
