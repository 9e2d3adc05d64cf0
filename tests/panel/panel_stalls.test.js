// A stall, as a review made it: the panel's process paused (SIGSTOP) while a
// page slides with ten fingers, then let go on (SIGCONT). What the page sent
// meanwhile on its WebSocket arrives together; it is no flood, its states
// are taken as one, the newest, and the page plays on.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let folder, host32, panel, browser, controller;

before(h.setUp(async () => {
  folder = h.scratchFolder();
  host32 = await h.startHost32(folder);
  panel = await h.startPanel();
  browser = await h.launchBrowser();
  // The connection's backlog is what this judges: a page without WebRTC
  // keeps its states on the WebSocket.
  controller = await h.openController(browser, panel.url, {
    initScript: () => Object.defineProperty(window, 'RTCPeerConnection', { value: undefined, configurable: true }),
  });
  await panel.waitFor(/controller connected from 127\.0\.0\.1/);
}));

after(() => h.tearDown({ browser, programs: [panel, host32], folder }));

test('a page sliding with ten fingers through 5 s and 8 s stalls is never closed', async (t) => {
  const { page, touch } = controller;
  const [first, last, lower] = [await h.cellCentre(page, 0), await h.cellCentre(page, 30), await h.cellCentre(page, 1)];
  const span = last.x - first.x;
  const at = (finger, along) => ({ x: first.x + span * ((finger * 0.1 + along) % 1), y: finger % 2 ? lower.y : first.y });
  let along = 0;
  // All ten fingers move in each touch event, as a screen reports them: the
  // page sends about 200 states a second.
  const slide = async (ms) => {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      along = (along + 0.01) % 1;
      for (let finger = 0; finger < 10; finger++) touch.fingers.set(finger + 1, at(finger, along));
      await touch.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: touch.points() });
      await h.sleep(2);
    }
  };
  for (let finger = 0; finger < 10; finger++) {
    const { x, y } = at(finger, 0);
    await touch.down(finger + 1, x, y);
  }
  const pid = h.panelProcess();
  try {
    for (const stallMs of [5000, 8000]) {
      await slide(1000);
      process.kill(pid, 'SIGSTOP');
      try {
        await slide(stallMs);
      } finally {
        process.kill(pid, 'SIGCONT');
      }
      await slide(2000);
    }
  } finally {
    for (let finger = 1; finger <= 10; finger++) await touch.up(finger);
  }
  await h.waitForCells(host32, []);
  assert.doesNotMatch(panel.output, /too many messages/);
  assert.equal(await panel.stop(), 0);
  const summary = panel.output.match(/(\d+) held-back states passed over.*connections closed: \d+ for malformed frames, (\d+) for flooding/);
  assert.ok(summary, panel.output.slice(-2000));
  t.diagnostic(`held-back states passed over: ${summary[1]}`);
  assert.equal(summary[2], '0');
  assert.ok(Number(summary[1]) > 0, 'the stalls\' states were played in order');
  const frames = Number(panel.output.match(/(\d+) frames \(/)[1]);
  t.diagnostic(`${frames} frames from the page in all`);
  panel = null;
});
