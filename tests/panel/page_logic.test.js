// The page's own rules, run in Node: which cells and beams a touch presses,
// how LED bytes become colours, and the card IDs' bytes.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const page = (name) => require(`../../panel/page/${name}`);
const SliderGeometry = page('slider_geometry.js');
const LedColours = page('led_colours.js');
const CardIds = page('card_ids.js');
const Wire = page('wire.js');

test('cells under a touch, in each layout and from either end', () => {
  // A slider 320 x 100: row cells are 10 wide, columns 20 wide and 50 high.
  const cases = [
    ['row', 'left', 5, 50, [0]],
    ['row', 'left', 315, 50, [31]],
    ['row', 'right', 5, 50, [31]],
    ['row', 'left', 10, 50, [0, 1]],        // on the border: both neighbours
    ['row', 'left', 11.5, 50, [0, 1]],      // within the border's reach
    ['row', 'left', 12.5, 50, [1]],
    ['columns', 'left', 10, 25, [0]],       // column 0, top
    ['columns', 'left', 10, 75, [1]],       // column 0, bottom
    ['columns', 'left', 30, 75, [3]],
    ['columns', 'right', 10, 25, [30]],
    ['columns', 'left', 20, 25, [0, 2]],
    ['columns', 'left', 30, 50, [2, 3]],    // between the two rows
    ['columns', 'left', 20, 50, [0, 1, 2, 3]],
    ['columns', 'left', -1, 50, []],
    ['columns', 'left', 320, 50, []],
  ];
  for (const [layout, end, x, y, expected] of cases) {
    assert.deepEqual(SliderGeometry.cellsUnder(x, y, 320, 100, layout, end), expected, `${layout} ${end} (${x}, ${y})`);
  }
});

test('each cell appears once in each layout', () => {
  for (const layout of ['row', 'columns']) {
    for (const end of ['left', 'right']) {
      const { columns, rows } = SliderGeometry.grid(layout);
      const cells = [];
      for (let c = 0; c < columns; c++) for (let r = 0; r < rows; r++) cells.push(SliderGeometry.cellAt(c, r, layout, end));
      assert.deepEqual(cells.sort((a, b) => a - b), [...Array(32).keys()], `${layout} ${end}`);
    }
  }
});

test('air bands count from the bottom; outside the zone blocks nothing', () => {
  assert.equal(SliderGeometry.beamsUnder(59, 60), 0);
  assert.equal(SliderGeometry.beamsUnder(0, 60), 5);
  assert.equal(SliderGeometry.beamsUnder(35, 60), 2);
  assert.equal(SliderGeometry.beamsUnder(-1, 60), -1);
  assert.equal(SliderGeometry.beamsUnder(60, 60), -1);
});

test('LED bytes to colours: byte order and direction', () => {
  const bytes = Uint8Array.from({ length: 96 }, (_, i) => i);
  assert.equal(LedColours.cellColours(bytes, 'rgb', false)[0], 'rgb(0, 1, 2)');
  assert.equal(LedColours.cellColours(bytes, 'rgb', false)[31], 'rgb(93, 94, 95)');
  assert.equal(LedColours.cellColours(bytes, 'brg', false)[1], 'rgb(4, 5, 3)');
  assert.equal(LedColours.cellColours(bytes, 'rgb', true)[0], 'rgb(93, 94, 95)');
  for (const order of LedColours.ORDERS) assert.equal([...order].sort().join(''), 'bgr');
});

test('card IDs: Aime digits two to a byte, FeliCa IDm most significant first, bad IDs refused', () => {
  assert.deepEqual([...CardIds.bytes(CardIds.AIME, '0123 4567 8901 2345 6789')],
    [0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89]);
  assert.deepEqual([...CardIds.bytes(CardIds.FELICA, '012E4CD8A1B2C3D4')], [0x01, 0x2e, 0x4c, 0xd8, 0xa1, 0xb2, 0xc3, 0xd4, 0, 0]);
  for (const bad of ['', '123', '0123456789012345678', '012345678901234567890', '0123456789abcdef0123']) {
    assert.equal(CardIds.bytes(CardIds.AIME, bad), null, bad);
  }
  assert.equal(CardIds.bytes(CardIds.FELICA, '012E4CD8A1B2C3DG'), null);
  const threes = () => new Uint8Array(20).fill(3);
  assert.match(CardIds.randomAime(threes), /^0[0-9]{19}$/, 'a generated Aime ID never begins with 3');
  assert.match(CardIds.randomFelica(() => new Uint8Array(8).fill(0xff)), /^0F{15}$/);
});

test('a state frame carries the cells, the beam mask and the buttons', () => {
  const cells = new Uint8Array(32);
  cells[0] = 7;
  cells[31] = 255;
  const frame = Wire.state(cells, [true, false, true, false, false, true], { test: true, service: false });
  assert.equal(frame.length, 35);
  assert.deepEqual([frame[0], frame[1], frame[32], frame[33], frame[34]], [0x01, 7, 255, 0x25, 0x01]);
});
