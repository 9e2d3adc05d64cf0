// The messages between this page and the panel: small binary frames whose
// first byte names the type. The level controls always travel as one whole
// state, so a lost frame can never leave a cell pressed.
const Wire = {
  STATE: 0x01, COIN: 0x02, CARD: 0x03, CARD_OFF: 0x04, SCAN: 0x05, HEARTBEAT: 0x06, RELEASE: 0x07,
  LEDS: 0x81, HELLO: 0x82, INPUTS: 0x83, HEARTBEAT_ECHO: 0x86,
  // INPUTS flags: the keyboard is on, a browser holds something. (Bit 1 is
  // never set for pages: what the keyboard holds stays on the PC.)
  KEYBOARD_ON: 0x01, BROWSER_HOLDS: 0x04,
  // The panel's WebSocket close codes: no heartbeat, every controller slot taken.
  CLOSE_SILENT: 4000, CLOSE_IN_USE: 4001,
  CELLS: 32, BEAMS: 6, LED_BYTES: 96, CARD_ID_BYTES: 10,
  TEST_BIT: 0x01, SERVICE_BIT: 0x02,

  // cells: 32 pressures 0-255; beams: 6 booleans; buttons: {test, service}
  state(cells, beams, buttons) {
    const frame = new Uint8Array(1 + Wire.CELLS + 2);
    frame[0] = Wire.STATE;
    for (let i = 0; i < Wire.CELLS; i++) frame[1 + i] = cells[i];
    let mask = 0;
    for (let k = 0; k < Wire.BEAMS; k++) if (beams[k]) mask |= 1 << k;
    frame[1 + Wire.CELLS] = mask;
    frame[2 + Wire.CELLS] = (buttons.test ? Wire.TEST_BIT : 0) | (buttons.service ? Wire.SERVICE_BIT : 0);
    return frame;
  },
  // kind 0 Aime (10 bytes), 1 FeliCa (8 bytes, most significant first)
  card(kind, idBytes) {
    const frame = new Uint8Array(2 + Wire.CARD_ID_BYTES);
    frame[0] = Wire.CARD;
    frame[1] = kind;
    frame.set(idBytes.slice(0, Wire.CARD_ID_BYTES), 2);
    return frame;
  },
  single(type) { return new Uint8Array([type]); },
  heartbeat(sequence) {
    const frame = new Uint8Array(5);
    frame[0] = Wire.HEARTBEAT;
    new DataView(frame.buffer).setUint32(1, sequence >>> 0);
    return frame;
  },
  // What an INPUTS frame says.
  inputs(frame) {
    return { keyboardOn: (frame[1] & Wire.KEYBOARD_ON) !== 0, browserHolds: (frame[1] & Wire.BROWSER_HOLDS) !== 0 };
  },
  heartbeatSequence(frame) { return new DataView(frame.buffer, frame.byteOffset).getUint32(1); },
};
if (typeof module === 'object') module.exports = Wire;
