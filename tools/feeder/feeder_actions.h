// What each feeder subcommand does to the block. Messages for the user go to
// standard output; a one-shot byte that nothing takes in time throws
// std::runtime_error after the feeder has withdrawn it.
#pragma once

#include "feeder_command.h"
#include "shared_block.h"

void run_feeder_command(const FeederCommand &command, shared_block &block);
