// The messages between this page and the panel: small binary frames whose
// first byte names the type. The level controls always travel as one whole
// state, so a lost frame can never leave a cell pressed. Every type, size,
// flag and close code comes from the list the panel is built from too.
const protocol = require('../board/wire_protocol.json');

const upper = (name) => name.toUpperCase();
const valuesOf = (group, key = 'value') => Object.entries(group).map(([name, entry]) => [name, entry[key]]);

// Message types by their names (STATE, LEDS, ...) and their sizes (STATE_SIZE, ...);
// counts (CELLS, BEAMS, LED_BYTES, ...); TEST_BIT, SERVICE_BIT; the inputs
// flags (KEYBOARD_ON, BROWSER_HOLDS); close codes (CLOSE_SILENT, ...).
const constants = { PROTOCOL_VERSION: protocol.protocol_version };
for (const group of [protocol.page_messages, protocol.panel_messages]) {
  for (const [name, type] of valuesOf(group, 'type')) constants[upper(name)] = type;
  for (const [name, size] of valuesOf(group, 'size')) constants[`${upper(name)}_SIZE`] = size;
}
for (const [name, type] of valuesOf(protocol.channel_messages, 'type')) constants[upper(name)] = type;
for (const [name, value] of valuesOf(protocol.counts)) constants[upper(name)] = value;
for (const [name, value] of valuesOf(protocol.button_bits)) constants[`${upper(name)}_BIT`] = value;
for (const [name, value] of valuesOf(protocol.input_flags)) constants[upper(name)] = value;
for (const [name, value] of valuesOf(protocol.close_codes)) constants[`CLOSE_${upper(name)}`] = value;
// The size of each message the panel sends, by its type.
const panelSizes = Object.fromEntries(Object.values(protocol.panel_messages).map(({ type, size }) => [type, size]));

const Wire = {
  ...constants,

  // cells: 32 pressures 0-255; beams: 6 booleans; buttons: {test, service}
  state(cells, beams, buttons) {
    const frame = new Uint8Array(Wire.STATE_SIZE);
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
    const frame = new Uint8Array(Wire.CARD_SIZE);
    frame[0] = Wire.CARD;
    frame[1] = kind;
    frame.set(idBytes.slice(0, Wire.CARD_ID_BYTES), 2);
    return frame;
  },
  single(type) { return new Uint8Array([type]); },
  heartbeat(sequence) {
    const frame = new Uint8Array(Wire.HEARTBEAT_SIZE);
    frame[0] = Wire.HEARTBEAT;
    new DataView(frame.buffer).setUint32(1, sequence >>> 0);
    return frame;
  },
  // A panel frame of a known type and its right size.
  is(frame, type) {
    return frame[0] === type && frame.length === panelSizes[type];
  },
  // What a HELLO frame says: the panel's protocol version, and how long it
  // waits for a heartbeat before it lets go of what the page holds.
  hello(frame) {
    return { version: frame[1], heartbeatTimeoutMs: frame[2] * 100 };
  },
  // What an INPUTS frame says.
  inputs(frame) {
    return { keyboardOn: (frame[1] & Wire.KEYBOARD_ON) !== 0, browserHolds: (frame[1] & Wire.BROWSER_HOLDS) !== 0 };
  },
  heartbeatSequence(frame) { return new DataView(frame.buffer, frame.byteOffset).getUint32(1); },
};
module.exports = Wire;
