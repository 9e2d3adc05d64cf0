/* A FILE * that closes itself, so every way out of a routine closes the file. */
#ifndef CARDGATE_OWNED_FILE_H
#define CARDGATE_OWNED_FILE_H

#include <stdio.h>

#include <memory>

struct file_closer {
    void operator()(FILE *file) const { fclose(file); }
};

using owned_file = std::unique_ptr<FILE, file_closer>;

#endif
