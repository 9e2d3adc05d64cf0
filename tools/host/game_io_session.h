// The host's side of a game I/O plug-in (deckgate): the calls in the host
// loader's order, and what the game would receive from them.
#pragma once

#include "host_options.h"
#include "plugin_file.h"

// Runs until the stop signal; returns the exit status.
int run_game_io(const PluginFile &plugin, const HostOptions &options);
