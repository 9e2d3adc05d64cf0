/* Every line cardgate writes to the debugger output, in one place for the
 * code and the tests. Macros, not constants, so the compiler checks each
 * call's arguments against its format. The first %s of a file's line is its
 * path as the player wrote it. */
#ifndef CARDGATE_LINES_H
#define CARDGATE_LINES_H

#define CARDGATE_LINE "Cardgate DLL: "

/* Reading an ID file. */
#define LINE_CANNOT_BE_READ CARDGATE_LINE "%s: cannot be read now: error %lu; left unchanged, tried again next scan\n"
#define LINE_BEING_SAVED                                                                                               \
    CARDGATE_LINE "%s: gone and back at every look, another program saving it; left unchanged, read again next scan\n"
#define LINE_NAME_TOO_LONG CARDGATE_LINE "%s: cannot be read now: error 206; left unchanged\n"
#define LINE_NOT_A_FILE CARDGATE_LINE "%s: not a file\n"
#define LINE_FAR_TOO_LARGE CARDGATE_LINE "%s: %.0f bytes, far more than an ID: malformed\n"
#define LINE_MALFORMED CARDGATE_LINE "%s: fscanf[%i] failed: %i\n"
#define LINE_MISSPELLED CARDGATE_LINE "%s: %s at byte %lu: write the ID as hex digit pairs\n"

/* Generating an ID. */
#define LINE_GENERATED_AIME CARDGATE_LINE "Generated random AiMe ID\n"
#define LINE_GENERATED_FELICA CARDGATE_LINE "Generated random FeliCa ID\n"
#define LINE_RANDOM_FAILED CARDGATE_LINE "random source failed: %lx\n"

/* Storing one: %i is a C error number (2 no such folder, 13 no access, 28 no
 * room, 38 name too long), as the game's own file calls report them. */
#define LINE_OPEN_FAILED CARDGATE_LINE "%s: fopen failed: %i\n"
#define LINE_FOLDER_IN_PLACE CARDGATE_LINE "%s: a folder stands where the ID file should be\n"
#define LINE_WRITE_FAILED CARDGATE_LINE "%s: write failed: %i\n"
#define LINE_MOVE_FAILED CARDGATE_LINE "%s: moving the new ID into place failed: error %lu\n"

/* Moving a malformed file aside: "%s%s" is the backup's name, the path and
 * its suffix. */
#define LINE_MOVED_ASIDE CARDGATE_LINE "%s: malformed, moved aside as %s%s\n"
#define LINE_CANNOT_MOVE_ASIDE CARDGATE_LINE "%s: malformed, left unchanged: cannot move it aside as %s%s: error %lu\n"
#define LINE_NO_BACKUP_NAME CARDGATE_LINE "%s: malformed, left unchanged: no free backup name from %s.bak to %s.bak%i\n"
#define LINE_CANNOT_REMOVE_EMPTY CARDGATE_LINE "%s: empty, left unchanged: cannot remove it now: error %lu\n"
/* "%s, left unchanged": "empty" or "malformed". */
#define LINE_HARD_LINKED                                                                                               \
    CARDGATE_LINE "%s: %s, left unchanged: the file has %lu names (hard links); write an ID into it\n"

/* Settings. */
#define LINE_FELICA_PATH_ERROR "NFC: felicaPath GetLastError %lx\n"

#endif
