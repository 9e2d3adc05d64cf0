// How the 96 bytes of slider_leds become colours under the cells. Two
// readings, since the game decides what the bytes mean:
//   "cells": 32 colour triples, triple i for cell i;
//   "keys":  16 keys and the 15 dividers between them, triple 2k for key k
//            (cells 2k and 2k + 1), triple 2k + 1 for the divider after it.
// The byte order of a triple and the direction (reversed: the first triple
// lights the cell-31 end) apply to both; brightness scales every channel.
const Wire = require('./wire.js');

const LedColours = {
  ORDERS: ['rgb', 'rbg', 'grb', 'gbr', 'brg', 'bgr'],
  READINGS: ['cells', 'keys'],
  KEYS: 16,
  DIVIDERS: 15,

  // The colour of triple `index` as CSS; brightness 0 to 100 (per cent).
  triple(bytes, index, order, brightness = 100) {
    const scale = Math.max(0, Math.min(100, brightness)) / 100;
    const at = (channel) => Math.round((bytes[index * 3 + order.indexOf(channel)] || 0) * scale);
    return `rgb(${at('r')}, ${at('g')}, ${at('b')})`;
  },

  // 32 CSS colours, element i for cell i, in the "cells" reading.
  cellColours(bytes, order, reversed, brightness = 100) {
    return Array.from({ length: Wire.CELLS }, (_, cell) => LedColours.triple(bytes, reversed ? Wire.CELLS - 1 - cell : cell, order, brightness));
  },

  // {cells: 32 colours, dividers: 15 colours, or none in the cells reading}.
  colours(bytes, { reading = 'cells', order = 'rgb', reversed = false, brightness = 100 } = {}) {
    if (reading !== 'keys') return { cells: LedColours.cellColours(bytes, order, reversed, brightness), dividers: [] };
    // Reversed, triple t lights what triple 30 - t lights forward: the keys
    // and the dividers both run from the other end.
    const at = (t) => LedColours.triple(bytes, reversed ? 30 - t : t, order, brightness);
    return {
      cells: Array.from({ length: Wire.CELLS }, (_, cell) => at(2 * Math.floor(cell / 2))),
      dividers: Array.from({ length: LedColours.DIVIDERS }, (_, k) => at(2 * k + 1)),
    };
  },
};
module.exports = LedColours;
