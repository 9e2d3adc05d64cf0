// How the 96 bytes of slider_leds become colours under the cells. By default
// they are 32 colour triples, triple i for cell i, each in the byte order
// red, green, blue. The byte order and the direction are page settings,
// since the game decides what the bytes mean.
const LedColours = {
  ORDERS: ['rgb', 'rbg', 'grb', 'gbr', 'brg', 'bgr'],

  // 32 CSS colours, element i for cell i. reversed: triple 0 lights cell 31.
  cellColours(bytes, order, reversed) {
    const colours = [];
    const position = { r: order.indexOf('r'), g: order.indexOf('g'), b: order.indexOf('b') };
    for (let cell = 0; cell < 32; cell++) {
      const triple = reversed ? 31 - cell : cell;
      const at = (channel) => bytes[triple * 3 + position[channel]] || 0;
      colours.push(`rgb(${at('r')}, ${at('g')}, ${at('b')})`);
    }
    return colours;
  },
};
if (typeof module === 'object') module.exports = LedColours;
