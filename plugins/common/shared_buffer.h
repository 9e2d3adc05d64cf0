/* Each plug-in's own view of the shared block, and the routine that maps it. */
#ifndef KESTROVA_SHARED_BUFFER_H
#define KESTROVA_SHARED_BUFFER_H

#include <atomic>

#include "shared_block.h"

/* This plug-in's view of the block; null while it is not mapped. It changes
 * once, from null to the cleared view, so readers on other threads load it
 * anew before every access. */
extern constinit std::atomic<shared_block *> shared_buffer;

/* Creates or opens the named block, maps it and clears all of it. Does
 * nothing once the view exists; on failure the plug-in simply runs without
 * the block. */
void map_shared_buffer();

#endif
