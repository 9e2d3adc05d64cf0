/* The value of one hexadecimal digit, for the ID files and for the tools that
 * parse IDs alike; needs no runtime. */
#ifndef KESTROVA_HEX_DIGIT_H
#define KESTROVA_HEX_DIGIT_H

/* 0 to 15 for '0' to '9', 'a' to 'f' and 'A' to 'F'; -1 for any other
 * character, a character beyond ASCII included. */
constexpr int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static_assert(hex_digit_value('7') == 7 && hex_digit_value('b') == 11 && hex_digit_value('F') == 15);
static_assert(hex_digit_value('g') == -1 && hex_digit_value(0x0660) == -1);

#endif
