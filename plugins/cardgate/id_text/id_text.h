/* The text of an ID file, judged from its bytes alone: hex digits, two per
 * byte (one before white space), in byte order, with or without white space
 * (space, tab, line feed, carriage return) between the bytes; plain text, UTF-8 with or without
 * a byte-order mark, or UTF-16 with its mark. No Win32 call here, so the
 * reader builds natively for the fuzzers as well as into the DLL. */
#ifndef CARDGATE_ID_TEXT_H
#define CARDGATE_ID_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include <span>

/* Where the bytes come from: read() fills buffer with up to capacity bytes,
 * following on from the last call, and sets length (0 at the end); false
 * when the source failed, which ends the text. restart() goes back to the
 * first byte; false when it cannot. */
struct id_text_source {
    bool (*read)(void *context, uint8_t *buffer, size_t capacity, size_t &length);
    bool (*restart)(void *context);
    void *context;
};

enum class id_text_outcome {
    id,         /* every byte of the ID read */
    malformed,  /* no ID: fault.index and fault.result say where it failed */
    misspelled, /* an ID in a spelling the reader refuses: fault.what at fault.at */
    unreadable, /* the source failed */
};

struct id_text_fault {
    char what[32] = {};   /* "'0x'", "vertical tab", "19 digits in a row" */
    unsigned long at = 0; /* offset in the file of what, or of the failing character */
    bool at_end = false;  /* malformed: the text ended where a byte should start */
    int index = 0;        /* malformed: the ID byte that failed */
    int result = 0;       /* malformed: -1 the text ended, 0 another character */
};

/* Reads id.size() bytes. Per byte: optional white space, then two hex
 * digits, or one before anything that is no digit ("1 2 3" gives 01 02 03,
 * "ABC 1" gives AB 0C 01). Whatever follows the last byte is ignored. A
 * single unbroken run of digits that holds the whole ID is measured to its
 * end and must be of even length: 19 or 21 digits in a row are a mistyped ID,
 * not another card. Any other character where a byte should start makes the
 * text malformed, as does its end, unless the text holds the ID in a
 * spelling the reader refuses: a 0x prefix, separators such as '-' or ':', a
 * vertical tab or a form feed. id is cleared first; on malformed, the bytes
 * before the failing one are as read. */
id_text_outcome read_id_text(const id_text_source &source, std::span<uint8_t> id, id_text_fault &fault);

/* The same over bytes in memory. */
id_text_outcome read_id_text(std::span<const uint8_t> bytes, std::span<uint8_t> id, id_text_fault &fault);

#endif
