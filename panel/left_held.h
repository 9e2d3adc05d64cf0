// What a previous feeder left held in the block, in words, read before the
// panel lets go of it: the start-up line then says what it released.
#pragma once

#include <string>

#include "shared_block.h"

// "cells 3 and 4, beam 0, the test button and a card", or empty when
// nothing the panel owns is held.
std::string left_held_text(const shared_block &block);
