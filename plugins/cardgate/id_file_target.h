/* One ID file as a scan handles it, described once per scan: the name every
 * step opens and the text the log shows. */
#ifndef CARDGATE_ID_FILE_TARGET_H
#define CARDGATE_ID_FILE_TARGET_H

#include <wchar.h>

#include "id_file_name.h"
#include "log_path.h"

struct id_file_target {
    const wchar_t *path;              /* the setting, as the player wrote it */
    char shown[LOG_PATH_BYTES];       /* path as the log shows it */
    bool named;                       /* false: no name the file calls accept (too long, or empty) */
    wchar_t name[ID_FILE_NAME_CHARS]; /* what the reads open */
};

void describe_id_file(const wchar_t *path, id_file_target &file);

#endif
