// Screenshots of the controller page for the user guide, with the game's
// LEDs lit and fingers down: a phone, a small phone, a tablet on its side
// and upright, a phone upright with half the cells, the keys-and-dividers reading, two phones as one slider, a
// phone upright with all the cells (the page offers half), the settings on a tablet and on a phone, and the
// pairing page. Run from the repository after make:
//   KESTROVA_X64_BIN=build/x64/bin KESTROVA_X86_BIN=build/x86/bin node tests/panel/take_screenshots.js
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const h = require('./harness');

const DOCS = path.join(h.ROOT, 'docs');

// A rainbow over the 32 triples, with every odd triple white: white cells
// beside coloured ones, and white dividers in the keys reading.
function leds() {
  let hex = '';
  for (let t = 0; t < 32; t++) {
    const hue = (t / 32) * 300;
    const f = (n) => { const k = (n + hue / 60) % 6; return Math.round(255 * (1 - Math.max(0, Math.min(k, 4 - k, 1)))); };
    hex += (t % 2 ? [255, 255, 255] : [f(5), f(3), f(1)]).map((v) => v.toString(16).padStart(2, '0')).join('');
  }
  return hex;
}

async function open(browser, panel, width, height, settings = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  await context.addInitScript((saved) => localStorage.setItem('kestrova-panel.settings', saved),
    JSON.stringify({ aimeId: '01234567890123456789', ...settings }));
  const page = await context.newPage();
  await page.goto(panel.url);
  await page.waitForFunction(() => /ms$/.test(document.getElementById('status-detail').textContent));
  return { context, page, touch: new h.TouchScreen(await context.newCDPSession(page)) };
}

// Fingers on `cells` (a pair [a, b] touches the border between them) and one in air band `band`.
async function press(device, cells, band) {
  let id = 1;
  for (const cell of cells) {
    const [a, b] = Array.isArray(cell) ? cell : [cell, cell];
    const one = await h.cellCentre(device.page, a);
    const two = await h.cellCentre(device.page, b);
    await device.touch.down(id++, (one.x + two.x) / 2, (one.y + two.y) / 2);
  }
  if (band !== undefined && await device.page.isVisible('#air')) {
    const at = await h.bandCentre(device.page, band);
    await device.touch.down(id++, at.x + 120, at.y);
  }
  await h.sleep(500);
}

async function shoot(browser, panel, name, [width, height], settings, cells, band) {
  const device = await open(browser, panel, width, height, settings);
  await press(device, cells, band);
  await device.page.screenshot({ path: path.join(DOCS, `panel-${name}.png`) });
  await device.context.close();
}

(async () => {
  const folder = h.scratchFolder();
  const host32 = await h.startHost32(folder, ['--leds', leds()]);
  const panel = await h.startPanel(['--controllers', '2']);
  const browser = await h.launchBrowser();
  try {
    await shoot(browser, panel, 'phone', [844, 390], {}, [9, [20, 22]], 2);
    await shoot(browser, panel, 'small-phone', [667, 375], { sliderHeight: 70, airHeight: 30, deadBand: 16 }, [5, 26], 1);
    await shoot(browser, panel, 'tablet', [1180, 820], { sliderHeight: 50, airHeight: 35, deadBand: 20 }, [3, 12, 28], 3);
    await shoot(browser, panel, 'tablet-upright', [820, 1180], { sliderHeight: 35, airHeight: 45 }, [7, 24], 2);
    await shoot(browser, panel, 'air-off', [844, 390], { air: false }, [0, 17]);
    await shoot(browser, panel, 'dividers', [844, 390], { ledReading: 'keys' }, [6, 19], 0);
    await shoot(browser, panel, 'phone-upright-half', [390, 844], { range: 'left', sliderHeight: 45, airHeight: 35 }, [4, 11], 2);
    for (const [side, range, cell] of [['left', 'left', 13], ['right', 'right', 18]]) {
      await shoot(browser, panel, `two-phones-${side}`, [667, 375], { range }, [cell]);
    }
    const upright = await open(browser, panel, 390, 844);
    await upright.page.screenshot({ path: path.join(DOCS, 'panel-phone-upright-rotate.png') });
    await upright.context.close();
    for (const [name, size] of [['settings', [1180, 820]], ['settings-phone', [844, 390]]]) {
      const settings = await open(browser, panel, ...size);
      await settings.page.click('#settings-open');
      await h.sleep(200);
      await settings.page.screenshot({ path: path.join(DOCS, `panel-${name}.png`) });
      await settings.context.close();
    }
    const pairing = await browser.newPage({ viewport: { width: 1000, height: 560 } });
    const target = panel.url.replace('127.0.0.1', '192.168.1.20');
    await pairing.goto(`${panel.url.replace('/?', '/pair?')}&url=${encodeURIComponent(target)}`);
    await pairing.screenshot({ path: path.join(DOCS, 'panel-pairing.png') });
  } finally {
    await browser.close();
    await panel.stop();
    await host32.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
})();
