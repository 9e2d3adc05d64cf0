// The controller page through outages, in Debian's Chromium against the
// panel (one controller slot, as it starts by default) and kestrova-host32:
// a network that drops everything for 16 s, through a stand-in network that
// keeps the old connection open and silent as TCP's back-off would, and a
// panel whose process is paused. A finger stays down throughout, and a
// second one goes down as the outage ends: the game must see both within a
// second.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');
const { OutageProxy } = require('./outage_proxy');

const SHOTS = path.join(h.X64_BIN, '..', 'panel-screenshots');
let folder, host32, panel, proxy, browser;

before(h.setUp(async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  folder = h.scratchFolder();
  host32 = await h.startHost32(folder);
  panel = await h.startPanel();
  proxy = new OutageProxy(panel.port);
  await proxy.listen();
  browser = await h.launchBrowser();
}));

after(async () => {
  if (proxy) await proxy.close();
  await h.tearDown({ browser, programs: [panel, host32], folder });
});

const waitForCells = (cells) => h.waitForCells(host32, cells);
// The status word as a player sees it: shown, and not cut.
const statusWord = (page) => page.evaluate(() => {
  const element = document.getElementById('status-text');
  return element.offsetWidth && element.scrollWidth <= element.clientWidth + 1 ? element.textContent : '';
});

// [what, the outage, its length, and how it ends]
const outages = [
  ['the network drops everything for 16 s', 16000, () => proxy.cut(), () => proxy.restore()],
  // Shorter than the panel's 15 s before it closes a silent connection: the old one still holds the only slot.
  ['the network drops everything for 8 s', 8000, () => proxy.cut(), () => proxy.restore()],
  ['the panel\'s process is paused for 16 s', 16000, () => process.kill(h.panelProcess(), 'SIGSTOP'), () => process.kill(h.panelProcess(), 'SIGCONT')],
  ['the panel\'s process is paused for 3 s', 3000, () => process.kill(h.panelProcess(), 'SIGSTOP'), () => process.kill(h.panelProcess(), 'SIGCONT')],
];

for (const [what, outageMs, start, end] of outages) {
  test(`${what}: input is back within 1 s of its end, and the page says so`, async (t) => {
    const url = panel.url.replace(`:${panel.port}/`, `:${proxy.port}/`);
    const { context, page, touch } = await h.openController(browser, url, { width: 844, height: 390 });
    let ended = false;
    try {
      const at = await h.cellCentre(page, 6);
      await touch.down(1, at.x, at.y);
      await waitForCells([6]);
      start();
      await h.sleep(outageMs);
      // The game must not see the finger as held on (the panel let go), nor be told of it late.
      assert.match(await page.evaluate(() => document.getElementById('link-banner').textContent), /Nothing you touch reaches the game/);
      const other = await h.cellCentre(page, 20);
      host32.skipToEnd();
      panel.skipToEnd();
      end();
      ended = true;
      const back = Date.now();
      await touch.down(2, other.x, other.y);
      await waitForCells([6, 20]);
      const after = Date.now() - back;
      const said = panel.since();
      const count = (pattern) => (said.match(pattern) || []).length;
      t.diagnostic(`both fingers reached the game ${after} ms after the outage ended; the panel then connected ` +
        `${count(/controller connected/g)} and turned away ${count(/turned away/g)} connections`);
      assert.ok(after < 1000, `${what}: the game saw both fingers ${after} ms after the outage ended`);
      await page.waitForFunction(() => document.getElementById('link-banner').hidden);
      assert.equal(await statusWord(page), 'Playing again', `${what}: the status after the recovery`);
      await page.screenshot({ path: path.join(SHOTS, `outage-${outageMs / 1000}s-playing-again.png`) });
      await touch.up(1);
      await touch.up(2);
      await waitForCells([]);
      // The word goes after a few seconds, the round trip stays.
      await page.waitForFunction(() => document.getElementById('status').classList.contains('connected'), null, { timeout: 10000 });
    } finally {
      if (!ended) end();
      await context.close();
    }
  });
}
