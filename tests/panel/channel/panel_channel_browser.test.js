// The page's direct channel end to end, inside a network namespace with a
// veth address (channel_namespace.sh): Chromium opens the data channel to
// the panel, its touches reach the game through it, a stall of the channel
// lets go of what is held instead of playing it late, and with UDP blocked
// the page plays through its WebSocket and says why.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../harness');

const SHOTS = path.join(h.X64_BIN, '..', 'panel-screenshots');

const ADDRESS = process.env.KESTROVA_CHANNEL_ADDRESS;
const TABLE = 'kestrova_channel_test';
let folder, host32, panel, browser;

function blockUdp(blocked) {
  execFileSync('nft', ['-f', '-'], {
    input: `add table inet ${TABLE}\nadd chain inet ${TABLE} input { type filter hook input priority 0; }\n` +
      `flush chain inet ${TABLE} input\n${blocked ? `add rule inet ${TABLE} input meta l4proto udp drop\n` : ''}`,
  });
}

async function startPanelAt(address) {
  const program = new h.WineProgram(`${h.X64_BIN}/kestrova-panel.exe`, ['--port', '0', '--bind', address]);
  const found = await program.waitFor(/(http:\/\/[0-9.]+:\d+\/\?code=[a-z0-9]+)/);
  await program.waitFor(/ready\n/);
  program.url = found[1];
  return program;
}

const pathShown = (page) => page.evaluate(() => ({
  path: document.getElementById('path').dataset.path,
  why: document.getElementById('path-why').textContent,
}));

before(h.setUp(async () => {
  assert.ok(ADDRESS, 'run by channel_namespace.sh, which gives the veth address');
  blockUdp(false);
  folder = h.scratchFolder();
  host32 = await h.startHost32(folder);
  panel = await startPanelAt(ADDRESS);
  browser = await h.launchBrowser();
}));

after(async () => {
  try { blockUdp(false); } catch (e) { /* the namespace goes anyway */ }
  await h.tearDown({ browser, programs: [panel, host32], folder });
});

test('the page plays over the direct channel, and a stall lets go instead of playing late', async () => {
  const controller = await h.openController(browser, panel.url, { width: 844, height: 390 });
  const { page, touch } = controller;
  await page.waitForFunction(() => document.getElementById('path').dataset.path === 'direct');
  await panel.waitFor(/direct channel open/);

  const cell7 = await h.cellCentre(page, 7);
  await touch.down(1, cell7.x, cell7.y);
  await h.waitForCells(host32, [7]);
  // What the channel carries lights the page's input chip, as the WebSocket's does.
  await page.waitForFunction(() => document.getElementById('input-browser').classList.contains('active'),
    null, { timeout: 2000 });
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, 'phone-direct.png') });
  await touch.up(1);
  await h.waitForCells(host32, []);

  // A held cell, then the channel stalls: the panel lets go long before the
  // WebSocket's heartbeat time-out (1.5 s) would, since TCP still flows.
  await touch.down(1, cell7.x, cell7.y);
  await h.waitForCells(host32, [7]);
  host32.skipToEnd();
  const stalledAt = Date.now();
  blockUdp(true);
  await h.waitForCells(host32, []);
  const releasedAfter = Date.now() - stalledAt;
  assert.ok(releasedAfter < 1000, `released ${releasedAfter} ms after the stall began`);
  assert.doesNotMatch(panel.since(), /silent for/);

  // The network returns: the page's next state takes the cell again, on the same channel.
  blockUdp(false);
  await h.waitForCells(host32, [7]);
  await touch.up(1);
  await h.waitForCells(host32, []);
  assert.equal((await pathShown(page)).path, 'direct');
  assert.doesNotMatch(panel.since(), /direct channel ended/);
  await controller.context.close();
  await panel.waitFor(/controller from [0-9.]+ left/);
});

test('with UDP blocked the page plays through its WebSocket and says why', async () => {
  blockUdp(true);
  const controller = await h.openController(browser, panel.url);
  const { page, touch } = controller;
  await page.waitForFunction(() => /firewall|UDP/.test(document.getElementById('path-why').textContent),
    null, { timeout: 20000 });
  const shown = await pathShown(page);
  assert.equal(shown.path, 'connection');
  assert.equal(await page.evaluate(() => document.getElementById('path').textContent), 'via the connection');

  const cell3 = await h.cellCentre(page, 3);
  host32.skipToEnd();
  await touch.down(1, cell3.x, cell3.y);
  await h.waitForCells(host32, [3]);
  await touch.up(1);
  await h.waitForCells(host32, []);
  blockUdp(false);
  await controller.context.close();
});
