// The block in words, for the show, watch and leds subcommands.
#pragma once

#include <string>
#include <vector>

#include "shared_block.h"

// Every field, decoded: buttons, one-shot bytes, beams, slider, card, LEDs.
std::vector<std::string> describe_block(const shared_block &block);

// One line each for the fields that the feeder's subcommands change.
std::string button_line(const shared_block &block, uint8_t shared_block::*button);
std::string beams_line(const shared_block &block);
std::string slider_line(const shared_block &block);
std::string card_line(const shared_block &block);

// The 96 LED bytes in six rows of 16, each row "OFFSET: XX XX ...".
std::vector<std::string> led_rows(const shared_block &block);
