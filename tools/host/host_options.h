// The stand-in host's command line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared_block.h"

struct HostOptions {
    std::string plugin_path;
    bool live = false;                                                // --live
    std::optional<std::array<uint8_t, SHARED_BLOCK_LED_BYTES>> leds;  // --leds PATTERN
    long seconds = 0;                                                 // --seconds N; 0 runs until stopped
    bool help = false;
};

// Throws UsageError naming what was wrong.
HostOptions parse_host_options(const std::vector<std::string> &words);

// The LED bytes of a --leds pattern: "ramp" (byte i is i), or 1 to 96 bytes
// of hex digits repeated over all 96.
std::array<uint8_t, SHARED_BLOCK_LED_BYTES> parse_led_pattern(const std::string &pattern);

// The program's own name, which tells its architecture.
extern const char HOST_NAME[];
// The --help text.
std::string host_usage();
