// The page's modules run in Node against stand-ins for the browser: the
// settings' limits, the slider's ranges and key dividers, the LED readings,
// what fingers press, the connection's answers to the panel, and keeping
// the screen on.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const page = (name) => require(`../../panel/page/${name}`);
const Wire = page('wire.js');
const SliderGeometry = page('slider_geometry.js');
const LedColours = page('led_colours.js');
const PanelSettings = page('settings.js');
const Connection = page('connection.js');
const SendClock = page('send_clock.js');
const TouchInput = page('touch_input.js');
const ScreenWake = page('screen_wake.js');

test('stored settings are brought within their limits; anything else is the default', () => {
  const d = PanelSettings.defaults;
  const cases = [
    ['nothing stored', undefined, {}],
    ['not an object', 'junk', {}],
    ['values of the wrong kind', { air: 'yes', layout: 'spiral', pressure: 'hard', ledReading: 7 }, {}],
    ['clamped', { pressure: 999, sliderHeight: 5, deadBand: -3, ledBrightness: 0 }, { pressure: 255, sliderHeight: 20, deadBand: 0, ledBrightness: 10 }],
    ['the air keeps its height beside a tall slider', { sliderHeight: 100, airHeight: 40 }, { sliderHeight: 100, airHeight: 40 }],
    ['a preset range', { range: 'right', first: 3, last: 4 }, { range: 'right', first: 16, last: 31 }],
    ['a custom range the wrong way round', { range: 'custom', first: 20, last: 9 }, { range: 'custom', first: 9, last: 20 }],
    ['numbers typed in a form', { sliderHeight: '70', airHeight: '', first: '2' }, { sliderHeight: 70 }],
  ];
  for (const [what, raw, expected] of cases) {
    assert.deepEqual(PanelSettings.normalise(raw), { ...d, ...expected }, what);
  }
});

test('the play area\'s shares: the air drawn in what the slider leaves, its own height kept', () => {
  const cases = [
    // slider, air height, air on: drawn slider, air, above, air without height
    [60, 40, true, [60, 40, 0, false]],
    [80, 40, true, [80, 20, 0, false]],
    [100, 40, true, [100, 0, 0, true]],
    [50, 0, true, [50, 0, 50, true]],
    [40, 30, true, [40, 30, 30, false]],
    [60, 40, false, [100, 0, 0, false]],
    [80, 40, false, [100, 0, 0, false]],
    [40, 30, false, [70, 0, 30, false]],
  ];
  for (const [sliderHeight, airHeight, air, [slider, drawnAir, above, airWithoutHeight]] of cases) {
    const settings = PanelSettings.normalise({ sliderHeight, airHeight, air });
    assert.deepEqual(PanelSettings.shares(settings), { slider, air: drawnAir, above, airWithoutHeight }, `${sliderHeight} ${airHeight} ${air}`);
    assert.equal(settings.airHeight, airHeight, 'the stored height');
  }
});

test('a range shows its own cells: grid, cell at each slot, and what a touch presses', () => {
  const left = { first: 0, last: 15 }, right = { first: 16, last: 31 }, odd = { first: 3, last: 6 };
  assert.deepEqual(SliderGeometry.grid('columns', left), { columns: 8, rows: 2 });
  assert.deepEqual(SliderGeometry.grid('row', right), { columns: 16, rows: 1 });
  assert.deepEqual(SliderGeometry.grid('columns', odd), { columns: 3, rows: 2 });
  const cases = [
    // layout, cell0, range, column, row, cell
    ['columns', 'left', right, 0, 0, 16], ['columns', 'left', right, 7, 1, 31], ['columns', 'right', right, 0, 0, 30],
    ['row', 'left', right, 0, 0, 16], ['row', 'right', left, 0, 0, 15],
    ['columns', 'left', odd, 0, 0, -1], ['columns', 'left', odd, 0, 1, 3], ['columns', 'left', odd, 2, 1, -1],
  ];
  for (const [layout, end, range, column, row, cell] of cases) {
    assert.equal(SliderGeometry.cellAt(column, row, layout, end, range), cell, `${layout} ${end} ${range.first}-${range.last} (${column}, ${row})`);
  }
  // 160 x 100, cells 16 to 31 in 8 columns of 20 px.
  assert.deepEqual(SliderGeometry.cellsUnder(10, 25, 160, 100, 'columns', 'left', right), [16]);
  assert.deepEqual(SliderGeometry.cellsUnder(150, 75, 160, 100, 'columns', 'left', right), [31]);
  // An empty slot presses nothing; its neighbour across the border still does.
  assert.deepEqual(SliderGeometry.cellsUnder(10, 25, 60, 100, 'columns', 'left', odd), []);
  assert.deepEqual(SliderGeometry.cellsUnder(20, 75, 60, 100, 'columns', 'left', odd), [3, 5]);
});

test('key dividers lie between key columns, from either end and in a range', () => {
  const keys = (n, first = 0) => Array.from({ length: n }, (_, i) => first + i);
  assert.deepEqual(SliderGeometry.dividersBetweenColumns('columns', 'left'), keys(15));
  assert.deepEqual(SliderGeometry.dividersBetweenColumns('columns', 'right'), keys(15).reverse());
  assert.deepEqual(SliderGeometry.dividersBetweenColumns('columns', 'left', { first: 16, last: 31 }), keys(7, 8));
  // One row: a divider only where one key ends and the next begins.
  const row = SliderGeometry.dividersBetweenColumns('row', 'left');
  assert.equal(row.length, 31);
  assert.deepEqual(row.filter((k) => k >= 0), keys(15));
  assert.deepEqual(row.slice(0, 4), [-1, 0, -1, 1]);
});

test('LED readings: one colour per cell, or keys and dividers; order, direction and brightness apply to both', () => {
  const bytes = Uint8Array.from({ length: 96 }, (_, i) => i);
  const rgb = (t, order = [0, 1, 2]) => `rgb(${order.map((o) => 3 * t + o).join(', ')})`;
  const keys = LedColours.colours(bytes, { reading: 'keys' });
  assert.deepEqual([keys.cells[0], keys.cells[1], keys.cells[2], keys.cells[31]], [rgb(0), rgb(0), rgb(2), rgb(30)]);
  assert.deepEqual([keys.dividers.length, keys.dividers[0], keys.dividers[14]], [15, rgb(1), rgb(29)]);
  const back = LedColours.colours(bytes, { reading: 'keys', reversed: true, order: 'bgr' });
  assert.deepEqual([back.cells[0], back.cells[31], back.dividers[0], back.dividers[14]],
    [rgb(30, [2, 1, 0]), rgb(0, [2, 1, 0]), rgb(29, [2, 1, 0]), rgb(1, [2, 1, 0])]);
  const cells = LedColours.colours(bytes, { reading: 'cells' });
  assert.deepEqual([cells.cells[1], cells.dividers], [rgb(1), []]);
  const white = new Uint8Array(96).fill(255);
  assert.equal(LedColours.colours(white, { brightness: 50 }).cells[0], 'rgb(128, 128, 128)');
  assert.equal(LedColours.colours(white, { reading: 'keys', brightness: 10 }).dividers[3], 'rgb(26, 26, 26)');
});

test('what fingers press: the dead band presses nothing, the air only when on, a range its own cells', () => {
  // A slider at y 200-300 (16 columns of 20 px), a dead band 188-200, the air 128-188 (bands of 10 px).
  const boxes = { slider: { left: 0, top: 200, right: 320, width: 320, height: 100 }, air: { left: 0, top: 128, right: 320, width: 320, height: 60 } };
  const settings = PanelSettings.normalise({});
  const pressed = (points, s = settings) => {
    const { cells, beams } = TouchInput.levels(points.map(([x, y]) => ({ x, y, pressure: 0, type: 'touch' })), boxes, s);
    return { cells: [...cells.keys()].filter((i) => cells[i]), beams: [...beams.keys()].filter((k) => beams[k]) };
  };
  assert.deepEqual(pressed([[10, 225]]), { cells: [0], beams: [] });
  assert.deepEqual(pressed([[10, 196]]), { cells: [], beams: [] }, '4 px above the slider');
  assert.deepEqual(pressed([[10, 186]]), { cells: [], beams: [0] });
  assert.deepEqual(pressed([[10, 130], [310, 275]]), { cells: [31], beams: [0, 1, 2, 3, 4, 5] });
  assert.deepEqual(pressed([[10, 130]], { ...settings, air: false }), { cells: [], beams: [] });
  const right = PanelSettings.normalise({ range: 'right' });  // 8 columns of 40 px
  assert.deepEqual(pressed([[10, 225], [310, 275]], right), { cells: [16, 31], beams: [] });
});

// A WebSocket stand-in that the test drives, and timers that run only
// when the test says so (cleared ones are marked).
function fakeBrowser({ pageStatus = 200 } = {}) {
  const timers = [];
  const world = { sockets: [], timers, status: [], notices: [], inputs: [], clock: 0, beat: null };
  class FakeSocket {
    constructor(url) { this.url = url; this.sent = []; this.readyState = FakeSocket.OPEN; world.sockets.push(this); }
    send(frame) { this.sent.push([...frame]); }
    close(code) { this.readyState = 3; this.closedWith = code; }
  }
  FakeSocket.OPEN = 1;
  world.env = {
    WebSocket: FakeSocket, now: () => world.clock, hidden: () => false,
    fetch: async () => ({ status: pageStatus, ok: pageStatus >= 200 && pageStatus < 300 }),
    setTimeout: (fn, ms) => timers.push({ fn, ms }), clearTimeout: (id) => { if (timers[id - 1]) timers[id - 1].cleared = true; },
    setInterval: (fn, ms) => { world.beat = { fn, ms }; return 1; }, clearInterval: () => { world.beat = null; },
  };
  world.view = {
    status: (kind, text, detail) => world.status.push([kind, text, detail].filter(Boolean).join(' ')),
    notice: (title) => world.notices.push(title), leds: () => {}, inputs: (inputs) => world.inputs.push(inputs),
  };
  world.waiting = () => timers.filter((t) => !t.cleared && !t.done);
  return world;
}
const frameOf = (...bytes) => ({ data: Uint8Array.from(bytes).buffer });
// Lets the stand-in fetch answer.
const settled = () => new Promise((resolve) => setImmediate(resolve));

test('the connection: hello gets the whole state, echoes give the round trip, and the panel\'s close codes their words', async () => {
  const world = fakeBrowser();
  const state = new Uint8Array(35);
  state[0] = Wire.STATE;
  const connection = Connection.create({ socketUrl: 'ws://x/ws?code=c', pageUrl: 'http://x/?code=c', env: world.env, view: world.view, currentState: () => state });
  connection.connect();
  const socket = world.sockets[0];
  socket.onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION, 50));
  assert.deepEqual(socket.sent[0], [...state], 'the state first');
  assert.deepEqual(socket.sent[1], [Wire.HEARTBEAT, 0, 0, 0, 1]);
  world.clock = 23;
  socket.onmessage(frameOf(Wire.HEARTBEAT_ECHO, 0, 0, 0, 1));
  assert.equal(world.status.at(-1), 'connected Connected 23 ms');
  socket.onmessage(frameOf(Wire.INPUTS, Wire.KEYBOARD_ON | Wire.BROWSER_HOLDS | 0x02));
  assert.deepEqual(world.inputs.at(-1), { keyboardOn: true, browserHolds: true });

  socket.onclose({ code: 1006, reason: '' });
  assert.equal(world.inputs.at(-1), null, 'the chips still lit after the close');
  assert.equal(world.waiting().at(-1).ms, 0, 'a lost connection is tried again at once');
});

test('"in use" is a notice and a slow retry, unless the page has just lost its own connection', async () => {
  for (const [what, lostFirst, status, pause] of [
    ['a new page', false, 'refused In use', Connection.IN_USE_RETRY_MS],
    ['a page that just lost its connection', true, 'lost In use — retrying', Connection.RECONNECT_MS[1]],
  ]) {
    const world = fakeBrowser();
    const connection = Connection.create({ socketUrl: 'ws://x/ws', pageUrl: 'http://x/', env: world.env, view: world.view, currentState: () => new Uint8Array(35) });
    connection.connect();
    if (lostFirst) {
      world.sockets[0].onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION, 15));
      world.sockets[0].onclose({ code: 1006, reason: '' });
      world.waiting().at(-1).fn();
      await settled();
      world.clock += 5000;  // the panel still holds the old connection, silent
    }
    world.sockets.at(-1).onclose({ code: Wire.CLOSE_IN_USE, reason: 'in use: 1 controller already connected' });
    assert.equal(world.status.at(-1), status, what);
    assert.equal(world.notices.includes('The panel is in use'), !lostFirst, what);
    assert.equal(world.waiting().at(-1).ms, pause, what);
    world.waiting().at(-1).fn();
    await settled();
    assert.equal(world.sockets.length, lostFirst ? 3 : 2, `${what}: it tries again`);
  }
});

test('a page refused asks the panel over HTTP: for a stale code it gives up, else it tries a socket again', async () => {
  for (const [pageStatus, status, sockets] of [[403, 'refused Refused: wrong code', 1], [200, 'connecting Connecting…', 2], [502, 'lost Cannot connect — retrying', 1]]) {
    const world = fakeBrowser({ pageStatus });
    world.env.fetch = async (url, options) => { world.asked = options; return { status: pageStatus, ok: pageStatus === 200 }; };
    const connection = Connection.create({ socketUrl: 'ws://x/ws', pageUrl: 'http://x/', env: world.env, view: world.view, currentState: () => new Uint8Array(35) });
    connection.connect();
    world.sockets[0].onclose({ code: 1006, reason: '' });
    assert.equal(world.status.at(-1), 'lost Cannot connect — retrying');
    world.waiting().at(-1).fn();
    await settled();
    assert.equal(world.asked.method, 'HEAD');
    assert.equal(world.status.at(-1), status);
    assert.deepEqual(world.inputs, [null], 'a chip lit');
    assert.equal(world.sockets.length, sockets, status);
  }
});

test('a question the panel does not answer soon is given up for a new one', async () => {
  const world = fakeBrowser();
  const questions = [];
  world.env.fetch = (url, options) => new Promise(() => questions.push(options.signal));
  const connection = Connection.create({ socketUrl: 'ws://x/ws', pageUrl: 'http://x/', env: world.env, view: world.view, currentState: () => new Uint8Array(35) });
  connection.connect();
  world.sockets[0].onclose({ code: 1006, reason: '' });
  world.waiting().at(-1).fn();
  for (let i = 0; i < 3; i++) {
    const limit = world.waiting().at(-1);
    assert.equal(limit.ms, Connection.ASK_LIMIT_MS);
    limit.done = true;
    limit.fn();
  }
  assert.equal(questions.length, 4);
  assert.deepEqual(questions.map((signal) => signal.aborted), [true, true, true, false], 'each given up is cancelled');
  assert.equal(world.sockets.length, 1, 'no socket while the panel does not answer');
});

// Runs the newest timer set with `ms`, as the browser would when it is due.
function fire(world, ms) {
  const index = world.timers.findLastIndex((timer) => timer.ms === ms && !timer.done);
  assert.ok(index >= 0, `no timer of ${ms} ms waits`);
  world.timers[index].done = true;
  world.clock += ms;
  world.timers[index].fn();
}

// A connection the panel has greeted, sending a state of its own; `states`
// lists the state frames it sent.
function greetedConnection() {
  const world = fakeBrowser();
  const state = new Uint8Array(35);
  state[0] = Wire.STATE;
  const connection = Connection.create({ socketUrl: 'ws://x/ws', pageUrl: 'http://x/', env: world.env, view: world.view, currentState: () => state });
  connection.connect();
  const socket = world.sockets[0];
  socket.onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION, 15));
  const states = () => socket.sent.filter((frame) => frame[0] === Wire.STATE);
  return { world, state, connection, socket, states };
}

test('the state goes again once shortly after each change, held or not, and then rests', () => {
  const { world, state, connection, states } = greetedConnection();
  // Without a Worker the send clock ticks on the page's own timer.
  const waiting = () => world.waiting().filter((t) => t.ms === SendClock.TICK_MS);
  const tick = () => waiting().forEach((t) => { t.done = true; world.clock += t.ms; t.fn(); });
  // The greeting sent the state first; then a finger goes down and is lifted.
  for (const [what, level] of [['the greeting', 0], ['a finger down', 200], ['lifted', 0]]) {
    state[5] = level;
    world.clock += 100;
    if (what !== 'the greeting') connection.sendState();
    const before = states().length;
    tick();
    assert.equal(states().length, before + 1, `${what}: one repeat`);
    assert.deepEqual(states().at(-1), [...state], what);
    for (let i = 0; i < 20; i++) tick();
    assert.equal(states().length, before + 1, `${what}: then no more`);
    assert.equal(waiting().length, 0, `${what}: no timer left`);
  }
});

test('a change goes out at once, after a repeat and in a chord; only a long run of changes is paced', () => {
  const { world, state, connection, states } = greetedConnection();
  const change = (cell) => { state[1 + cell] = state[1 + cell] ? 0 : 200; connection.sendState(); };

  // A touch 1 ms after a repeat went: a browser may hold any timer back for
  // 100 ms after a touch starts, so the change may not wait for one.
  world.clock += 1000;
  fire(world, SendClock.TICK_MS);
  world.clock += 1;
  const before = states().length;
  change(3);
  assert.equal(states().length, before + 1, 'sent at once');
  assert.deepEqual(states().at(-1), [...state]);

  // Fingers put down together: each change at once, up to the burst.
  world.clock += 1000;
  const chordStart = states().length;
  for (let cell = 0; cell < Connection.CHANGE_BURST; cell++) change(10 + cell);
  assert.equal(states().length, chordStart + Connection.CHANGE_BURST);

  // One more at the same moment waits its turn, and then goes as it stands.
  const timersBefore = world.timers.length;
  change(30);
  change(31);
  assert.equal(states().length, chordStart + Connection.CHANGE_BURST, 'beyond the burst: paced');
  const turn = world.timers.slice(timersBefore);
  assert.equal(turn.length, 1, 'one timer for what waits');
  assert.ok(turn[0].ms > 0 && turn[0].ms <= Connection.MIN_SEND_GAP_MS);
  turn[0].done = true;
  world.clock += turn[0].ms;
  turn[0].fn();
  assert.equal(states().length, chordStart + Connection.CHANGE_BURST + 1);
  assert.deepEqual(states().at(-1), [...state]);
});

test('late echoes say the frames are not reaching the game; the next echo sends everything again', () => {
  const world = fakeBrowser();
  const state = new Uint8Array(35);
  state[0] = Wire.STATE;
  state[1] = 7;
  const connection = Connection.create({ socketUrl: 'ws://x/ws', pageUrl: 'http://x/', env: world.env, view: world.view, currentState: () => state });
  connection.connect();
  const socket = world.sockets[0];
  socket.onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION, 15));
  const { lateMs } = Connection.timing(1500);
  const beat = world.beat.fn;
  world.clock += 500;
  beat();
  assert.equal(world.status.at(-1), 'connected Connected', 'two beats without an echo are not late yet');
  world.clock += lateMs;
  beat();
  assert.match(world.status.at(-1), /^late Not reaching the game no answer for \d+ ms$/);
  const states = () => socket.sent.filter((frame) => frame[0] === Wire.STATE).length;
  const statesWhileLate = states();
  state[1] = 9;
  connection.sendState();  // a change goes, but no repeats pile up behind the stall
  for (let i = 0; i < 20; i++) world.waiting().forEach((t) => { t.done = true; t.fn(); });
  assert.equal(states(), statesWhileLate + 1);
  const sent = socket.sent.length;
  world.clock += 1000;
  socket.onmessage(frameOf(Wire.HEARTBEAT_ECHO, 0, 0, 0, 3));
  assert.match(world.status.at(-1), /^again Playing again \d+ ms$/);
  assert.deepEqual(socket.sent[sent], [...state], 'the whole state again');
});

test('a closed connection is tried again at once, then backing off to under a second; a hello starts afresh', async () => {
  const world = fakeBrowser();
  const connection = Connection.create({ socketUrl: 'ws://x/ws', pageUrl: 'http://x/', env: world.env, view: world.view, currentState: () => new Uint8Array(35) });
  connection.connect();
  world.sockets[0].onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION, 15));
  const pauses = [];
  for (let i = 0; i < 8; i++) {
    world.sockets.at(-1).onclose({ code: 1006, reason: '' });
    pauses.push(world.waiting().at(-1).ms);
    world.waiting().at(-1).fn();
    await settled();  // the panel is asked over HTTP first
  }
  assert.deepEqual(pauses, [0, 100, 250, 500, 500, 500, 500, 500]);
  world.sockets.at(-1).onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION, 15));
  world.sockets.at(-1).onclose({ code: 1006, reason: '' });
  assert.equal(world.waiting().at(-1).ms, 0);
});

test('the heartbeat keeps the hello\'s pace; echoes silent past two and a half times its time-out give the connection up for a new one', async () => {
  const world = fakeBrowser();
  const state = new Uint8Array(35);
  state[0] = Wire.STATE;
  state[4] = 99;
  const connection = Connection.create({ socketUrl: 'ws://x/ws', pageUrl: 'http://x/', env: world.env, view: world.view, currentState: () => state });
  connection.connect();
  const old = world.sockets[0];
  old.onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION, 30));  // a panel that waits 3 s
  assert.equal(world.beat.ms, 500, 'six beats in the time-out');
  // The page's own thread stalled past the give-up: echoes may wait behind it.
  world.clock += 7000;
  world.beat.fn();
  assert.equal(world.sockets.length, 1, 'a stalled page keeps its connection');
  assert.match(world.status.at(-1), /^late Not reaching the game/, 'though the panel will have let go');
  old.onmessage(frameOf(Wire.HEARTBEAT_ECHO, ...old.sent.filter((f) => f[0] === Wire.HEARTBEAT).at(-1).slice(1)));
  assert.match(world.status.at(-1), /^again Playing again/);
  for (let t = 0; t < 14; t++) { world.clock += 500; world.beat.fn(); }
  assert.equal(world.sockets.length, 1, 'given up before two and a half times the time-out');
  world.clock += 600;
  world.beat.fn();
  assert.deepEqual(old.sent.filter((f) => f[0] === Wire.RELEASE).length, 1, 'let go of at the panel first');
  assert.equal(old.closedWith, 1000);
  assert.equal(world.beat, null, 'the old heartbeat goes with it');
  assert.equal(world.waiting().at(-1).ms, 0, 'a new connection at once');
  world.waiting().at(-1).fn();
  await settled();
  const fresh = world.sockets[1];
  assert.match(world.status.at(-1), /^lost Reconnecting/);
  assert.equal(old.onclose, null, 'the old one\'s close, whenever it comes, is no news');

  world.clock += 20;
  fresh.onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION, 30));
  assert.deepEqual(fresh.sent[0], [...state], 'what is held goes again at once');
  assert.equal(world.status.at(-1), 'again Playing again');
  world.clock += 30;
  fresh.onmessage(frameOf(Wire.HEARTBEAT_ECHO, ...fresh.sent.find((f) => f[0] === Wire.HEARTBEAT).slice(1)));
  assert.equal(world.status.at(-1), 'again Playing again 30 ms', 'the word stays while the round trip shows');
  for (let t = 0; t < Connection.AGAIN_MS / 500; t++) {
    world.clock += 500;
    world.beat.fn();
    fresh.onmessage(frameOf(Wire.HEARTBEAT_ECHO, ...fresh.sent.filter((f) => f[0] === Wire.HEARTBEAT).at(-1).slice(1)));
  }
  assert.equal(world.status.at(-1), 'connected Connected 0 ms', 'then the plain status');
});

test('a connection not greeted in time is dropped for a new one, with a limit that follows the network\'s pace', async () => {
  const world = fakeBrowser();
  const connection = Connection.create({ socketUrl: 'ws://x/ws', pageUrl: 'http://x/', env: world.env, view: world.view, currentState: () => new Uint8Array(35) });
  const greetingLimit = () => world.waiting().find((t) => t.ms >= Connection.GREETING_LIMIT_MS);
  connection.connect();
  assert.equal(greetingLimit().ms, 4 * Connection.GREETING_LIMIT_MS, 'the first connection: no pace known yet');
  world.clock += 400;  // a slow network greets in 400 ms
  world.sockets[0].onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION, 15));
  assert.equal(greetingLimit(), undefined);
  world.sockets[0].onclose({ code: 1001, reason: 'the panel stops' });
  world.waiting().at(-1).fn();
  await settled();
  assert.equal(greetingLimit().ms, 1600, 'four times the last greeting');
  world.clock += 1600;
  const limit = greetingLimit();
  limit.done = true;
  limit.fn();
  assert.equal(world.sockets[1].readyState, 3, 'the ungreeted one is closed');
  world.waiting().at(-1).fn();
  await settled();
  assert.equal(world.sockets.length, 3, 'and another made');
});

test('a hello of another protocol version stops the page with a word to reload it', () => {
  const world = fakeBrowser();
  const connection = Connection.create({ socketUrl: 'ws://x/ws', pageUrl: 'http://x/', env: world.env, view: world.view, currentState: () => new Uint8Array(35) });
  connection.connect();
  world.sockets[0].onmessage(frameOf(Wire.HELLO, Wire.PROTOCOL_VERSION + 1, 15));
  assert.equal(world.status.at(-1), 'refused Another version of the panel');
  assert.equal(world.notices.at(-1), 'This page is from another version of the panel');
  assert.equal(world.sockets[0].readyState, 3);
  assert.deepEqual(world.sockets[0].sent, [], 'nothing sent to a panel it cannot speak to');
  assert.equal(world.waiting().length, 0, 'and no retry');
  connection.connect();
  assert.equal(world.sockets.length, 1);
});

// The panel's side of the list is generated by CMake; the two must say the same.
test('the panel\'s generated header and the page read the same protocol list', { skip: !process.env.KESTROVA_WIRE_PROTOCOL_H }, () => {
  const header = fs.readFileSync(process.env.KESTROVA_WIRE_PROTOCOL_H, 'utf8');
  const named = (pattern) => Object.fromEntries([...header.matchAll(pattern)].map(([, name, value]) => [name, Number(value)]));
  const enumValues = (name) => {
    const body = new RegExp(`enum class ${name}[^{]*\\{([^}]*)\\}`).exec(header)[1];
    return Object.fromEntries([...body.matchAll(/\b([a-z_]+) = (0x[0-9a-fA-F]+|\d+),/g)].map(([, n, v]) => [n.toUpperCase(), Number(v)]));
  };
  const constants = named(/constexpr \w+ ([A-Z_]+) = (0x[0-9a-fA-F]+|\d+);/g);
  const fromPage = (keys) => Object.fromEntries(keys.map((key) => [key, Wire[key]]));
  const messages = { ...enumValues('PageMessage'), ...enumValues('PanelMessage') };
  assert.deepEqual(messages, fromPage(Object.keys(messages)));
  const closes = Object.fromEntries(Object.entries(enumValues('CloseCode')).map(([n, v]) => [`CLOSE_${n}`, v]));
  assert.deepEqual(closes, fromPage(Object.keys(closes)));
  assert.ok(Object.keys(closes).includes('CLOSE_SILENT') && Object.keys(messages).includes('HEARTBEAT_ECHO'));
  // Sizes, bits and counts: the header's FRAME_ and INPUTS_ prefixes are the page's plain names.
  const plain = Object.fromEntries(Object.entries(constants).map(([n, v]) => [n.replace(/^(FRAME|INPUTS)_(?!SIZE)/, ''), v]));
  assert.deepEqual(plain, fromPage(Object.keys(plain)));
  for (const name of ['PROTOCOL_VERSION', 'STATE_SIZE', 'CELLS', 'TEST_BIT', 'KEYBOARD_ON', 'BROWSER_HOLDS']) assert.ok(name in plain, name);
});

test('the screen stays on: the wake lock where offered, else the video at a tap, tried again while refused', async () => {
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  const lock = { release: async () => {}, addEventListener: () => {} };
  const refused = 'off the keep-awake video does not play here (NotAllowedError)';
  const cases = [
    ['secure, wake lock granted', { secure: true, lock: () => Promise.resolve(lock) }, ['ok'], ['on wake lock']],
    ['secure, wake lock refused, video plays', { secure: true, lock: () => Promise.reject(new Error('no')) }, ['ok'], ['waiting', 'on video']],
    ['plain HTTP, video plays', { secure: false }, ['ok'], ['waiting', 'on video']],
    ['plain HTTP, video refused at every tap', { secure: false }, ['refused', 'refused'], ['waiting', refused, refused]],
    ['plain HTTP, refused, then plays at the next tap', { secure: false }, ['refused', 'ok'], ['waiting', refused, 'on video']],
    ['plain HTTP, no video at all', { secure: false }, ['throws'], ['waiting', 'off this browser cannot play the keep-awake video',
      'off this browser cannot play the keep-awake video']],
    ['plain HTTP, the video never starts', { secure: false }, ['pending'], ['waiting', 'off the keep-awake video does not play here (it did not start)']],
  ];
  for (const [what, { secure, lock: request }, answers, expected] of cases) {
    const heard = [];
    const made = [];
    const timers = [];
    let plays = 0;
    const wake = ScreenWake.create({
      nav: request ? { wakeLock: { request } } : {}, secure,
      makeNoSleep() {
        if (answers[0] === 'throws') throw new Error('no video element');
        const noSleep = { isEnabled: false, disable() { this.isEnabled = false; } };
        noSleep.enable = () => {
          const answer = answers[Math.min(plays++, answers.length - 1)];
          return answer === 'ok' ? Promise.resolve().then(() => { noSleep.isEnabled = true; })
            : answer === 'pending' ? new Promise(() => {})
              : Promise.reject(Object.assign(new Error('play() refused'), { name: 'NotAllowedError' }));
        };
        made.push(noSleep);
        return noSleep;
      },
      view: (state, reason) => heard.push([state, reason].filter(Boolean).join(' ')),
      timers: { setTimeout: (fn) => timers.push(fn) },
    });
    wake.start();
    await settle();
    wake.activated();
    await settle();
    wake.activated();  // a second tap: tries again only what did not play
    await settle();
    timers.forEach((fn) => fn());  // the start limits pass
    assert.deepEqual(heard, expected, what);
    assert.ok(made.length <= 1, `${what}: ${made.length} videos`);
    wake.stop();
    assert.equal(wake.state(), 'stopped');
    if (made[0]) assert.equal(made[0].isEnabled, false, `${what}: the video still plays after stop`);
  }
});

test('a browser test whose set-up fails ends at once with the error, and with what it started', () => {
  const started = Date.now();
  const run = spawnSync(process.execPath, [path.join(__dirname, 'fixtures/failing_set_up.js')], {
    encoding: 'utf8', timeout: 60000, env: { ...process.env, KESTROVA_CHROMIUM: '/nonexistent/chromium' },
  });
  const took = Date.now() - started;
  assert.notEqual(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stderr, /set-up failed: .*(nonexistent|ENOENT|Failed to launch)/s);
  assert.ok(took < 30000, `ended after ${took} ms`);
  const pid = Number(run.stdout.match(/started (\d+)/)[1]);
  // Gone, or a zombie where nothing reaps orphans.
  const state = fs.existsSync(`/proc/${pid}/stat`) ? fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] : 'gone';
  assert.ok(['gone', 'Z'].includes(state), `the process it started is still in state ${state}`);
});
