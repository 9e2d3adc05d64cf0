// The sample cards that tests and benchmarks hold to the reader or write into
// ID files: one Aime ID and one FeliCa IDm, each as bytes and as file text.
#pragma once

#include <array>
#include <cstdint>

#include "host_interface.h"

inline constexpr std::array<uint8_t, AIME_ID_BYTES> SAMPLE_AIME_ID = {0x01, 0x23, 0x45, 0x67, 0x89,
                                                                      0xAB, 0xCD, 0xEF, 0x00, 0x11};
inline constexpr char SAMPLE_AIME_ID_HEX[] = "0123456789ABCDEF0011";
inline constexpr char SAMPLE_AIME_ID_FILE[] = "0123456789ABCDEF0011\n";

// Byte 0 of a FeliCa IDm file is the most significant byte.
inline constexpr uint64_t SAMPLE_FELICA_IDM = 0x0123456789ABCDEFull;
inline constexpr char SAMPLE_FELICA_IDM_HEX[] = "0123456789ABCDEF";
inline constexpr char SAMPLE_FELICA_IDM_FILE[] = "0123456789ABCDEF\n";
