// The controller page as players meet it, in Debian's Chromium against the
// panel and kestrova-host32: one table of screen sizes and settings, each
// played and photographed (the screenshots go to build/x64/panel-screenshots
// for a person to look at), then the behaviours that need a scene of their
// own: rotation, two devices as one slider, vibration, instant buttons,
// keeping the screen on, and a page that loses its panel.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

// Odd triples white, even ones a rainbow: in the one-colour-per-cell reading
// every odd cell is white; in the keys reading the keys are coloured and the
// dividers white.
function whiteAndRainbow() {
  let hex = '';
  for (let t = 0; t < 32; t++) {
    const hue = (t / 32) * 300;
    const f = (n) => { const k = (n + hue / 60) % 6; return Math.round(255 * (1 - Math.max(0, Math.min(k, 4 - k, 1)))); };
    const rgb = t % 2 ? [255, 255, 255] : [f(5), f(3), f(1)];
    hex += rgb.map((v) => v.toString(16).padStart(2, '0')).join('');
  }
  return hex;
}
const LEDS = whiteAndRainbow();
const tripleColour = (t, scale = 1) => `rgb(${[0, 2, 4].map((i) => Math.round(parseInt(LEDS.substr(6 * t + i, 2), 16) * scale)).join(', ')})`;
const AIME_ID = '01234567890123456789';
const SHOTS = path.join(h.X64_BIN, '..', 'panel-screenshots');

let folder, host32, panel, browser;

before(h.setUp(async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  folder = h.scratchFolder();
  host32 = await h.startHost32(folder, ['--leds', LEDS]);
  panel = await h.startPanel(['--controllers', '2']);
  browser = await h.launchBrowser();
}));

after(() => h.tearDown({ browser, programs: [panel, host32], folder }));

const waitForCells = (cells) => h.waitForCells(host32, cells);
const open = (width, height, settings = {}, initScript) =>
  h.openController(browser, panel.url, { width, height, settings: { aimeId: AIME_ID, ...settings }, initScript });
const box = (page, selector) => page.locator(selector).boundingBox();
// Nothing reaches the host for a while: no slider or beam line.
async function nothingReaches(what) {
  await h.sleep(400);
  assert.doesNotMatch(host32.since(), /slider: \|.*\S.*\||ir beams: 0x/, what);
}
// The round trip shows in full, and the bar's labels keep to one line.
async function statusReads(page, what) {
  await page.waitForFunction(() => /^\d+ ms$/.test(document.getElementById('status-detail').textContent));
  const detail = await box(page, '#status-detail');
  const bar = await box(page, '#bar');
  const scrollable = await page.evaluate(() => {
    const element = document.getElementById('status-detail');
    return element.scrollWidth > element.clientWidth + 1;
  });
  assert.ok(detail.width >= 30 && detail.x + detail.width <= bar.width && !scrollable, `${what}: the round trip is cut: ${JSON.stringify(detail)}`);
  for (const id of ['coin', 'card', 'scan', 'test', 'service']) {
    const button = await box(page, `#${id}`);
    assert.ok(button.height <= 40 && button.x + button.width <= bar.width, `${what}: #${id} wraps or overflows: ${JSON.stringify(button)}`);
  }
}

// Sizes and settings; each row plays and is photographed.
const sizes = {
  phone: [844, 390], 'small-phone': [667, 375], tablet: [1180, 820], 'tablet-upright': [820, 1180],
};
const rows = [
  { name: 'phone', size: 'phone', cells: [5, 22] },
  { name: 'small-phone', size: 'small-phone', cells: [0, 31] },
  { name: 'tablet', size: 'tablet', cells: [9, 20], settings: { sliderHeight: 45, airHeight: 35, deadBand: 24 } },
  { name: 'tablet-upright', size: 'tablet-upright', cells: [3, 28], settings: { sliderHeight: 40, airHeight: 40 } },
  { name: 'phone-air-off', size: 'phone', cells: [7, 8], settings: { air: false } },
  { name: 'small-phone-slider-tall', size: 'small-phone', cells: [12], settings: { sliderHeight: 80, airHeight: 20, deadBand: 20 } },
  { name: 'phone-keys-dividers', size: 'phone', cells: [1, 14], settings: { ledReading: 'keys', ledBrightness: 60 } },
  { name: 'tablet-row-from-right', size: 'tablet', cells: [0, 17], settings: { layout: 'row', cell0: 'right', ledReading: 'keys' } },
];

for (const row of rows) {
  test(`${row.name}: the cells touched reach the game, the dead band presses nothing, the status reads`, async () => {
    const [width, height] = sizes[row.size];
    const settings = row.settings || {};
    const { context, page, touch } = await open(width, height, settings);
    try {
      await statusReads(page, row.name);
      const s = { air: true, sliderHeight: 60, airHeight: 40, deadBand: 12, ledBrightness: 100, ...settings };
      const slider = await box(page, '#slider');
      const play = await box(page, '#play');
      if (!s.air) {
        assert.ok(slider.height >= play.height - 4, `the air left space: slider ${slider.height} of ${play.height}`);
      } else {
        const share = slider.height / (play.height - s.deadBand);
        assert.ok(Math.abs(share - s.sliderHeight / 100) < 0.03, `the slider takes ${share} of the height, not ${s.sliderHeight}%`);
      }
      // The LEDs as set: brightness and reading.
      const scale = s.ledBrightness / 100;
      const cellTriple = (cell) => (s.ledReading === 'keys' ? 2 * Math.floor(cell / 2) : cell);
      await page.waitForFunction(({ cell, colour }) => getComputedStyle(document.querySelector(`.cell[data-cell="${cell}"]`)).backgroundColor === colour,
        { cell: 3, colour: tripleColour(cellTriple(3), scale) });
      if (s.ledReading === 'keys') {
        const dividers = await page.evaluate(() => Array.from(document.querySelectorAll('.divider'),
          (d) => [Number(d.dataset.divider), getComputedStyle(d).backgroundColor, d.getBoundingClientRect().width]));
        assert.equal(dividers.length, 15);
        for (const [k, colour, lineWidth] of dividers) {
          assert.equal(colour, tripleColour(2 * k + 1, scale), `divider ${k}`);
          assert.ok(lineWidth > 0 && lineWidth <= 6, `divider ${k} is ${lineWidth} px wide`);
        }
      }

      // Fingers on the cells, one of them in the air when there is one.
      for (const [i, cell] of row.cells.entries()) {
        const at = await h.cellCentre(page, cell);
        await touch.down(i + 1, at.x, at.y);
      }
      await waitForCells(row.cells);
      if (s.air) {
        const band = await h.bandCentre(page, 1);
        await touch.down(9, band.x, band.y);
        await host32.waitFor(/ir beams: 0x03, bits 0 1 blocked\n/);
      }
      await page.screenshot({ path: path.join(SHOTS, `${row.name}.png`) });
      for (const id of [...touch.fingers.keys()]) await touch.up(id);
      await host32.waitForAll([/slider: \| {32}\| not touched\n/, ...(s.air ? [/ir beams: none blocked\n/] : [])]);

      if (s.air) {
        // 4 px above the slider lies in the dead band; 2 px below the air's bottom is beam 0.
        host32.skipToEnd();
        const at = await h.cellCentre(page, row.cells[0]);
        await touch.down(1, at.x, slider.y - 4);
        await nothingReaches(`${row.name}: a finger 4 px above the slider`);
        await touch.up(1);
        const air = await box(page, '#air');
        await touch.down(1, at.x, air.y + air.height - 2);
        await host32.waitFor(/ir beams: 0x02, bits 1 blocked\n/);
        await touch.up(1);
        await host32.waitFor(/ir beams: none blocked\n/);
      }
    } finally {
      await context.close();
    }
  });
}

test('the pressed state shows on white and on colour, and the card and scan show that they were taken', async () => {
  const { context, page, touch } = await open(...sizes.phone);
  try {
    for (const [id, cell] of [[1, 9], [2, 10]]) {
      const at = await h.cellCentre(page, cell);
      await touch.down(id, at.x, at.y);
    }
    await waitForCells([9, 10]);
    // A pressed cell differs from its unpressed neighbour of the same colour (cell 11 is white as cell 9 is).
    const look = (cell) => page.evaluate((c) => {
      const element = document.querySelector(`.cell[data-cell="${c}"]`);
      const after = getComputedStyle(element, '::after');
      return { ring: after.boxShadow, stripes: after.backgroundImage, colour: getComputedStyle(element).backgroundColor };
    }, cell);
    const [pressed, unpressed] = [await look(9), await look(11)];
    assert.equal(pressed.colour, unpressed.colour);
    assert.match(pressed.ring, /rgb\(0, 0, 0\).*rgb\(255, 255, 255\)/, 'a black and a white ring');
    assert.match(pressed.stripes, /repeating-linear-gradient/);
    assert.doesNotMatch(unpressed.stripes, /gradient/);
    // The number sits on a chip of its own, dark or (pressed) white.
    const chips = await page.evaluate(() => [9, 11].map((c) => getComputedStyle(document.querySelector(`.cell[data-cell="${c}"] .number`)).backgroundColor));
    assert.deepEqual(chips, ['rgb(255, 255, 255)', 'rgba(0, 0, 0, 0.72)']);
    await page.screenshot({ path: path.join(SHOTS, 'pressed-on-white.png') });
    await touch.up(1);
    await touch.up(2);
    await waitForCells([]);

    const card = await h.elementCentre(page, '#card');
    await touch.down(1, card.x, card.y);
    await touch.up(1);
    await page.waitForFunction(() => document.getElementById('card-note').textContent === 'held');
    await statusReads(page, 'card held');
    const scan = await h.elementCentre(page, '#scan');
    await touch.down(1, scan.x, scan.y);
    await touch.up(1);
    assert.equal(await page.textContent('#scan small'), 'sent');
    await page.screenshot({ path: path.join(SHOTS, 'card-held-scan-sent.png') });
    await page.waitForFunction(() => document.querySelector('#scan small').textContent === 'tap');
  } finally {
    await context.close();
  }
});

test('a finger held through a rotation is let go, and moving it presses nothing until it is lifted', async () => {
  const { context, page, touch } = await open(...sizes.phone);
  try {
    const at = await h.cellCentre(page, 0);
    await touch.down(1, at.x, at.y);
    await waitForCells([0]);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForFunction(() => !document.getElementById('rotate').hidden);
    await waitForCells([]);
    assert.match(await page.textContent('#rotate-reason'), /16 columns of cells would be 24 px wide; a fingertip needs 36/);
    await page.screenshot({ path: path.join(SHOTS, 'phone-upright-rotate.png') });
    host32.skipToEnd();
    await touch.move(1, at.x, at.y + 3);
    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForFunction(() => document.getElementById('rotate').hidden);
    await touch.move(1, at.x + 3, at.y);
    await nothingReaches('a finger held through the rotation');
    await touch.up(1);
    // A new touch plays as before.
    await touch.down(1, at.x, at.y);
    await waitForCells([0]);
    await touch.up(1);
    await waitForCells([]);
  } finally {
    await context.close();
  }
});

test('two small phones, cells 0 to 15 and 16 to 31, make one slider; each shows its own LEDs', async () => {
  const left = await open(...sizes['small-phone'], { range: 'left' });
  const right = await open(...sizes['small-phone'], { range: 'right' });
  try {
    for (const [device, first, last] of [[left, 0, 15], [right, 16, 31]]) {
      const shown = await device.page.evaluate(() => Array.from(document.querySelectorAll('.cell[data-cell]'), (c) => Number(c.dataset.cell)));
      assert.deepEqual(shown.sort((a, b) => a - b), Array.from({ length: 16 }, (_, i) => first + i));
      await device.page.waitForFunction(({ cell, colour }) => getComputedStyle(document.querySelector(`.cell[data-cell="${cell}"]`)).backgroundColor === colour,
        { cell: last, colour: tripleColour(last) });
    }
    const a = await h.cellCentre(left.page, 15);
    const b = await h.cellCentre(right.page, 16);
    assert.ok(a.width > 70, `cells are ${a.width} px wide`);
    await left.touch.down(1, a.x, a.y);
    await right.touch.down(1, b.x, b.y);
    await waitForCells([15, 16]);
    await left.page.screenshot({ path: path.join(SHOTS, 'two-phones-left.png') });
    await right.page.screenshot({ path: path.join(SHOTS, 'two-phones-right.png') });
    await left.touch.up(1);
    await waitForCells([16]);
    await right.touch.up(1);
    await waitForCells([]);
  } finally {
    await left.context.close();
    await right.context.close();
  }
});

test('a touch vibrates where the device can, unless turned off', async () => {
  const counting = () => { window.vibrations = []; navigator.vibrate = (ms) => { window.vibrations.push(ms); return true; }; };
  for (const [vibrate, expected] of [[true, 1], [false, 0]]) {
    const { context, page, touch } = await open(...sizes.phone, { vibrate }, counting);
    try {
      const at = await h.cellCentre(page, 4);
      await touch.down(1, at.x, at.y);
      await touch.move(1, at.x + 1, at.y);  // moving within the cell is no new touch
      await waitForCells([4]);
      await touch.up(1);
      await waitForCells([]);
      assert.equal((await page.evaluate(() => window.vibrations)).length, expected, `vibrate ${vibrate}`);
    } finally {
      await context.close();
    }
  }
});

test('instant test and service press at once and let go on lifting', async () => {
  const { context, page, touch } = await open(...sizes.phone, { instantButtons: true });
  try {
    assert.equal(await page.textContent('#service small'), 'tap');
    const service = await h.elementCentre(page, '#service');
    const started = Date.now();
    await touch.down(1, service.x, service.y);
    await host32.waitFor(/service button: pressed\n/);
    assert.ok(Date.now() - started < 900, `pressed after ${Date.now() - started} ms`);
    await touch.up(1);
    await host32.waitFor(/service button: released\n/);
  } finally {
    await context.close();
  }
});

test('the screen is kept on: wake lock on localhost, the video on plain HTTP, and the page says when neither works', async () => {
  // Plain HTTP as a phone on the network sees it: no secure context, no Wake Lock API.
  const plainHttp = () => {
    Object.defineProperty(window, 'isSecureContext', { value: false });
    delete Navigator.prototype.wakeLock;
  };
  const noVideo = () => {
    Object.defineProperty(window, 'isSecureContext', { value: false });
    delete Navigator.prototype.wakeLock;
    HTMLMediaElement.prototype.play = () => Promise.reject(new DOMException('not here', 'NotAllowedError'));
  };
  const cases = [
    ['localhost', undefined, /^on wake lock$/],
    ['plain HTTP', plainHttp, /^on video$/],
    ['plain HTTP, no video', noVideo, /^off$/],
  ];
  for (const [what, initScript, expected] of cases) {
    const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true });
    try {
      await context.grantPermissions(['screen-wake-lock']).catch(() => {});
      if (initScript) await context.addInitScript(initScript);
      const page = await context.newPage();
      await page.goto(panel.url);
      await page.waitForFunction(() => document.getElementById('status').classList.contains('connected'));
      const touch = new h.TouchScreen(await context.newCDPSession(page));
      const at = await h.cellCentre(page, 6);
      await touch.down(1, at.x, at.y);
      await touch.up(1);
      await page.waitForFunction((pattern) => new RegExp(pattern).test(document.body.dataset.wake), expected.source, { timeout: 10000 })
        .catch(async () => assert.fail(`${what}: the screen is "${await page.evaluate(() => document.body.dataset.wake)}"`));
      const chip = await page.isVisible('#wake');
      assert.equal(chip, /off/.test(expected.source), `${what}: the "Screen may dim" chip`);
      if (chip) {
        assert.match(await page.getAttribute('#wake', 'title'), /may dim.*does not play here \(NotAllowedError\)/);
        await page.screenshot({ path: path.join(SHOTS, 'screen-may-dim.png') });
      }
    } finally {
      await context.close();
    }
  }
});

test('a page that loses its panel lights no input chip', async () => {
  const { context, page, touch } = await open(...sizes.phone);
  try {
    const at = await h.cellCentre(page, 2);
    await touch.down(1, at.x, at.y);
    await page.waitForFunction(() => document.getElementById('input-browser').classList.contains('active'));
    await panel.stop();
    panel = null;
    await page.waitForFunction(() => document.getElementById('inputs').hidden);
    await waitForCells([]);
    await touch.up(1);
  } finally {
    await context.close();
  }
});
