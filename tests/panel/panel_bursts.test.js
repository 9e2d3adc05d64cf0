// Frames that reach the panel in one read, as a delayed TCP segment on Wi-Fi
// brings them: each tap that fits in the panel's 100 ms bound and each coin
// among them reaches the game (the real deckgate in kestrova-host32), none
// merged with its neighbours; and what a controller that leaves or floods
// left behind stops at once.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const raw = require('./raw_client');

let folder, host32, panel, socket, stopBeating;

before(h.setUp(async () => {
  folder = h.scratchFolder();
  host32 = await h.startHost32(folder);
  panel = await h.startPanel(['--controllers', '4']);
  socket = await raw.openSocket(panel.port, panel.code);
  stopBeating = raw.keepBeating(socket);
}));

after(async () => {
  if (stopBeating) stopBeating();
  if (socket) socket.destroy();
  await h.tearDown({ programs: [panel, host32], folder });
});

const stateFrame = (cell, beams = 0) => {
  const payload = new Uint8Array(35);
  payload[0] = 0x01;
  if (cell !== undefined) payload[1 + cell] = 200;
  payload[33] = beams;
  return raw.frame(raw.OP.binary, payload);
};
// Every frame in one write: the panel reads them in one go.
const sendTogether = (frames) => socket.write(Buffer.concat(frames));

test('ten taps of a cell in one read give the game ten presses; of a beam, those that fit in 100 ms', async () => {
  const slidersBefore = host32.output.length;
  sendTogether(Array.from({ length: 10 }, () => [stateFrame(7), stateFrame()]).flat());
  await raw.waitUntil(() => (host32.output.slice(slidersBefore).match(/slider: \|.{32}\|/g) || []).length >= 20,
    () => `the host saw: ${host32.output.slice(slidersBefore)}`);
  await h.sleep(200);
  const lines = host32.output.slice(slidersBefore).match(/slider: \|.{32}\|/g);
  const presses = lines.filter((line) => h.pressedCells(line.slice(8)).join() === '7').length;
  assert.equal(presses, 10, lines.join('\n'));

  const beamsBefore = host32.output.length;
  sendTogether(Array.from({ length: 10 }, () => [stateFrame(undefined, 0x04), stateFrame()]).flat());
  // The host numbers beams as the game does; one beam blocked is one 0x.. line.
  await raw.waitUntil(() => /ir beams: none blocked\n$/.test(host32.output.slice(beamsBefore)),
    () => `the host saw: ${host32.output.slice(beamsBefore)}`, 5000);
  await h.sleep(200);
  // A beam's press and gap stand 20 ms each: three taps fit, and the last
  // release, instead of 380 ms of taps played late.
  assert.equal(host32.output.slice(beamsBefore).match(/ir beams: 0x/g).length, 3);
  assert.match(host32.output.slice(beamsBefore), /ir beams: none blocked\n$/);
});

test('eight coins in one read give the game eight coins', async () => {
  sendTogether(Array.from({ length: 8 }, () => raw.frame(raw.OP.binary, [0x02])));
  await host32.waitFor(/coins: 8\n/, 5000);
  await h.sleep(300);
  assert.doesNotMatch(host32.output, /coins: 9/);
  assert.doesNotMatch(panel.output, /withdrew/);
});

// After a silence (a stall), what the page sent meanwhile comes in one read.
test('frames held back in a silence play their newest state, not their taps', async () => {
  stopBeating();
  try {
    await h.sleep(700);
    const before = host32.output.length;
    const heartbeat = raw.frame(raw.OP.binary, [0x06, 0, 0, 0, 9]);
    sendTogether([heartbeat, ...Array.from({ length: 10 }, () => [stateFrame(7), stateFrame()]).flat(), stateFrame(12)]);
    await h.waitForCells(host32, [12]);
    await h.sleep(300);
    const lines = host32.output.slice(before).match(/slider: \|.{32}\|/g);
    assert.deepEqual(lines.map((line) => h.pressedCells(line).join()), ['12'], 'the held-back taps were played');

    // A release sent after a held-back state lets go of it.
    await h.sleep(700);
    const released = host32.output.length;
    sendTogether([heartbeat, stateFrame(12), stateFrame(20), raw.frame(raw.OP.binary, [0x07])]);
    await h.waitForCells(host32, []);
    await h.sleep(300);
    assert.doesNotMatch(host32.output.slice(released), /slider: \|.{20}#/, 'cell 20 was pressed after the release');
  } finally {
    sendTogether([stateFrame()]);
    stopBeating = raw.keepBeating(socket);
  }
});

const everything = (on) => {
  const payload = new Uint8Array(35);
  payload[0] = 0x01;
  if (on) { payload.fill(200, 1, 33); payload[33] = 0x3f; }
  return raw.frame(raw.OP.binary, payload);
};
// A controller of its own alternating every cell and beam, about 950 frames
// a second for `ms`, in writes of ten frames.
async function burst(controller, ms) {
  const end = Date.now() + ms;
  for (let n = 0; Date.now() < end; n++) {
    controller.write(Buffer.concat(Array.from({ length: 10 }, (_, i) => everything((n * 10 + i) % 2 === 0))));
    await h.sleep(10);
  }
}
const changes = (text) => (text.match(/slider: \||ir beams:/g) || []).length;

test('a controller that leaves after a burst leaves nothing changing in the game 100 ms later', async () => {
  for (const how of ['reset', 'close']) {
    const leaving = await raw.openSocket(panel.port, panel.code);
    panel.skipToEnd();
    await burst(leaving, 1000);
    if (how === 'reset') {
      leaving.resetAndDestroy();
    } else {
      leaving.end(raw.frame(raw.OP.close, [0x03, 0xe8]));
    }
    await panel.waitFor(/left: /);
    await h.sleep(100);
    const after = host32.output.length;
    await h.sleep(1000);
    assert.equal(changes(host32.output.slice(after)), 0, `${how}: the game saw changes after it left:\n${host32.output.slice(after)}`);
    const slider = host32.output.match(/slider: \|.{32}\|/g);
    assert.equal(h.pressedCells(slider[slider.length - 1]).length, 0, how);
    assert.match(host32.output, /ir beams: none blocked\n[^]*$/);
    assert.doesNotMatch(host32.output.slice(host32.output.lastIndexOf('ir beams:')), /0x/, how);
  }
});

test('coins of a controller closed for flooding are withdrawn; one that leaves keeps its own', async (t) => {
  const coinsNow = () => {
    const all = host32.output.match(/coins: (\d+)\n/g);
    return all ? Number(all[all.length - 1].match(/\d+/)[0]) : 0;
  };
  const before = coinsNow();
  const flooder = await raw.openSocket(panel.port, panel.code);
  panel.skipToEnd();
  flooder.write(Buffer.concat(Array.from({ length: 2000 }, () => raw.frame(raw.OP.binary, [0x02]))));
  const withdrew = await panel.waitFor(/withdrew its (\d+) coins/);
  const atClose = coinsNow();
  await panel.waitFor(/left: too many messages/);
  await h.sleep(1500);
  const afterClose = coinsNow() - atClose;
  t.diagnostic(`the game counted ${atClose - before} while the flood was read, ${afterClose} after its close; ${withdrew[0]}`);
  assert.ok(Number(withdrew[1]) >= 400, withdrew[0]);
  // One may be on its way through the host's output when the close is seen.
  assert.ok(afterClose <= 1, `the game counted ${afterClose} of the flood's coins after its close`);
  flooder.destroy();

  const player = await raw.openSocket(panel.port, panel.code);
  const base = coinsNow();
  player.end(Buffer.concat([...Array.from({ length: 5 }, () => raw.frame(raw.OP.binary, [0x02])),
    raw.frame(raw.OP.close, [0x03, 0xe8])]));
  await host32.waitFor(new RegExp(`coins: ${coinsNow() + 5}\n`), 5000);
});

// No tick of its own while nothing changes: between the page's heartbeats
// the panel's thread sleeps.
test('a controller that holds nothing and sends nothing wakes the panel for nothing', async (t) => {
  const pid = h.panelProcess();
  await h.sleep(1100);  // LEDs that changed, or a page that joined, a while ago
  stopBeating();
  try {
    await h.sleep(300);  // what was under way ends
    const before = h.mainThreadSwitches(pid);
    await h.sleep(1200);  // short of the heartbeat time-out
    const woke = h.mainThreadSwitches(pid) - before;
    t.diagnostic(`the panel's thread gave up the processor ${woke} times in 1.2 s of silence`);
    // Each wake-up costs the thread about eight switches (its calls to Wine's
    // server): a tick ten times a second came to about 100 here, none to 25.
    assert.ok(woke <= 40, `the panel's thread gave up the processor ${woke} times in 1.2 s of silence`);
  } finally {
    stopBeating = raw.keepBeating(socket);
  }
});
