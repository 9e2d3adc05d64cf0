// The host's side of a card-reader plug-in (cardgate): init, then the poll
// and the two fetches over and over, printing every card the game would see.
#pragma once

#include "host_options.h"
#include "plugin_file.h"

// Runs until the stop signal; returns the exit status.
int run_card_reader(const PluginFile &plugin, const HostOptions &options);
