// Frames that reach the panel in one read, as a delayed TCP segment on Wi-Fi
// brings them: each tap and each coin among them reaches the game (the real
// deckgate in kestrova-host32), none merged with its neighbours.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const raw = require('./raw_client');

let folder, host32, panel, socket, stopBeating;

before(h.setUp(async () => {
  folder = h.scratchFolder();
  host32 = await h.startHost32(folder);
  panel = await h.startPanel();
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

test('ten taps of a cell and ten of a beam in one read give the game ten presses each', async () => {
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
  await raw.waitUntil(() => (host32.output.slice(beamsBefore).match(/ir beams: 0x/g) || []).length >= 10,
    () => `the host saw: ${host32.output.slice(beamsBefore)}`, 5000);
  await h.sleep(200);
  assert.equal(host32.output.slice(beamsBefore).match(/ir beams: 0x/g).length, 10);
  assert.match(host32.output.slice(beamsBefore), /ir beams: none blocked\n$/);
});

test('eight coins in one read give the game eight coins', async () => {
  sendTogether(Array.from({ length: 8 }, () => raw.frame(raw.OP.binary, [0x02])));
  await host32.waitFor(/coins: 8\n/, 5000);
  await h.sleep(300);
  assert.doesNotMatch(host32.output, /coins: 9/);
  assert.doesNotMatch(panel.output, /withdrew/);
});
