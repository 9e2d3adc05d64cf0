// Screenshots of the controller page for the user guide, at a phone's and a
// tablet's landscape size, with the game's LEDs lit and two fingers down.
// Run from the repository after make:
//   KESTROVA_X64_BIN=build/x64/bin KESTROVA_X86_BIN=build/x86/bin node tests/panel/take_screenshots.js
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const h = require('./harness');

// A rainbow over the 32 cells, as RGB triples.
function rainbow() {
  let hex = '';
  for (let cell = 0; cell < 32; cell++) {
    const hue = (cell / 32) * 300;
    const f = (n) => { const k = (n + hue / 60) % 6; return Math.round(255 * (1 - Math.max(0, Math.min(k, 4 - k, 1)))); };
    hex += [f(5), f(3), f(1)].map((v) => v.toString(16).padStart(2, '0')).join('');
  }
  return hex;
}

async function shoot(browser, panel, name, width, height, scale) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale, hasTouch: true, isMobile: true });
  await context.addInitScript(() => localStorage.setItem('kestrova-panel.settings', JSON.stringify({ aimeId: '01234567890123456789' })));
  const page = await context.newPage();
  await page.goto(panel.url);
  await page.waitForFunction(() => document.getElementById('status').classList.contains('connected'));
  const touch = new h.TouchScreen(await context.newCDPSession(page));
  const a = await h.cellCentre(page, 9);
  const b = await h.cellCentre(page, 20);
  const band = await h.bandCentre(page, 2);
  await touch.down(1, a.x, a.y);
  await touch.down(2, (b.x + (await h.cellCentre(page, 22)).x) / 2, b.y);
  await touch.down(3, band.x + width / 5, band.y);
  await h.sleep(600);
  const docs = path.join(h.ROOT, 'docs');
  await page.screenshot({ path: path.join(docs, `panel-${name}.png`) });
  for (const id of [3, 2, 1]) await touch.up(id);
  if (name === 'tablet') {
    await page.click('#settings-open');
    await h.sleep(200);
    await page.screenshot({ path: path.join(docs, 'panel-settings.png') });
  }
  await context.close();
}

(async () => {
  const folder = h.scratchFolder();
  const host32 = await h.startHost32(folder, ['--leds', rainbow()]);
  const panel = await h.startPanel();
  const browser = await h.launchBrowser();
  try {
    await shoot(browser, panel, 'phone', 844, 390, 2);
    await shoot(browser, panel, 'tablet', 1180, 820, 1);
    const pairing = await browser.newPage({ viewport: { width: 1000, height: 560 } });
    const target = panel.url.replace('127.0.0.1', '192.168.1.20');
    await pairing.goto(`${panel.url.replace('/?', '/pair?')}&url=${encodeURIComponent(target)}`);
    await pairing.screenshot({ path: path.join(h.ROOT, 'docs', 'panel-pairing.png') });
  } finally {
    await browser.close();
    await panel.stop();
    await host32.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
})();
