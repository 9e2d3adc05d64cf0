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

// Which way the touches go is laid over the play area: whatever it says, it
// hides no cell's number and nothing of the bar.
async function pathHidesNothing(page, what) {
  const shown = [['direct', 'direct', ''],
    ['connection', 'via the connection', 'no direct path to the panel (UDP blocked by a firewall?)']];
  for (const [way, text, why] of shown) {
    // Shown for the look, then put back as the page had it.
    const covered = await page.evaluate(({ way, text, why }) => {
      const path = document.getElementById('path'), reason = document.getElementById('path-why');
      const was = [path.dataset.path, path.textContent, reason.textContent];
      [path.dataset.path, path.textContent, reason.textContent] = [way, text, why];
      const chip = document.getElementById('path-box').getBoundingClientRect();
      [path.dataset.path, path.textContent, reason.textContent] = was;
      const meets = (r) => r.left < chip.right && chip.left < r.right && r.top < chip.bottom && chip.top < r.bottom;
      return Array.from(document.querySelectorAll('.number, #bar'))
        .filter((element) => meets(element.getBoundingClientRect()))
        .map((element) => (element.id ? `#${element.id}` : `number ${element.textContent}`));
    }, { way, text, why });
    assert.deepEqual(covered, [], `${what}: "${text}" covers ${covered.join(', ')}`);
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
      await pathHidesNothing(page, row.name);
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
          assert.ok(lineWidth >= 6 && lineWidth <= 10, `divider ${k} is ${lineWidth} px wide: too thin to see on a phone, or wider than its gap`);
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

test('a touch vibrates and a slide ticks at each new cell where the device can, each unless turned off', async () => {
  const counting = () => { window.vibrations = []; navigator.vibrate = (ms) => { window.vibrations.push(ms); return true; }; };
  // [settings, vibrations at the touch, ticks on the slide]
  const cases = [[{}, 1, 2], [{ vibrate: false }, 0, 2], [{ slideTick: false }, 1, 0]];
  for (const [settings, touches, ticks] of cases) {
    const { context, page, touch } = await open(...sizes.phone, settings, counting);
    try {
      // Cell 4 on top of column 2; the slide goes along the top row to cell 8, two columns on.
      const [from, to] = [await h.cellCentre(page, 4), await h.cellCentre(page, 8)];
      await touch.down(1, from.x, from.y);
      await touch.move(1, from.x + 1, from.y);  // moving within the cell is no new cell
      await waitForCells([4]);
      for (const x of [from.x + from.width, to.x]) await touch.move(1, x, from.y);
      await waitForCells([8]);
      await touch.up(1);
      await waitForCells([]);
      const vibrations = await page.evaluate(() => window.vibrations);
      const count = (ms) => vibrations.filter((v) => v === ms).length;
      assert.deepEqual([count(15), count(8)], [touches, ticks], `${JSON.stringify(settings)}: ${vibrations}`);
    } finally {
      await context.close();
    }
  }
});

// At phone sizes the settings scroll, but Done is in reach of the first tap.
test('settings\' Done is on the screen and takes the first tap, scrolled or not, on landscape phones', async () => {
  for (const [width, height] of [sizes.phone, sizes['small-phone']]) {
    const { context, page, touch } = await open(width, height);
    const tap = async (selector) => {
      const at = await h.elementCentre(page, selector);
      await touch.down(1, at.x, at.y);
      await touch.up(1);
    };
    try {
      for (const scrolled of [false, true]) {
        await tap('#settings-open');
        await page.waitForFunction(() => !document.getElementById('settings').hidden);
        if (scrolled) await page.evaluate(() => { const form = document.getElementById('settings-form'); form.scrollTop = form.scrollHeight; });
        const done = await box(page, '#settings-form button[type=submit]');
        const topmost = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).textContent, { x: done.x + done.width / 2, y: done.y + done.height / 2 });
        const what = `${width}x${height}${scrolled ? ', scrolled to the end' : ''}`;
        assert.ok(done.y >= 0 && done.y + done.height <= height && topmost === 'Done', `${what}: Done at ${JSON.stringify(done)}, "${topmost}" on top`);
        await page.screenshot({ path: path.join(SHOTS, `settings-${width}x${height}${scrolled ? '-scrolled' : ''}.png`) });
        await tap('#settings-form button[type=submit]');
        await page.waitForFunction(() => document.getElementById('settings').hidden, null, { timeout: 2000 });
      }
    } finally {
      await context.close();
    }
  }
});

// Upright with every cell, the page asks to be turned; the bar stays in reach
// and half the slider is one tap away, in columns of two where it must be.
test('upright, the rotate overlay leaves the settings button and offers half the slider', async () => {
  const cases = [['all 32 in columns', {}, 'left', 'columns', 3], ['all 32 in a row', { layout: 'row' }, 'right', 'columns', 19]];
  for (const [what, settings, half, layout, cell] of cases) {
    const { context, page, touch } = await open(390, 844, settings);
    try {
      assert.equal(await page.isVisible('#rotate'), true, what);
      const button = await box(page, '#settings-open');
      const onTop = await page.evaluate(({ x, y }) => Boolean(document.elementFromPoint(x, y).closest('#settings-open')), { x: button.x + button.width / 2, y: button.y + button.height / 2 });
      assert.ok(onTop, `${what}: the settings button is covered`);
      assert.equal((await page.textContent('#rotate-half-note')) !== '', settings.layout === 'row', `${what}: the note on the layout`);
      await page.screenshot({ path: path.join(SHOTS, `upright-rotate-${settings.layout || 'columns'}.png`) });
      const choice = await h.elementCentre(page, `#rotate-${half}`);
      await touch.down(1, choice.x, choice.y);
      await touch.up(1);
      await page.waitForFunction(() => document.getElementById('rotate').hidden);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kestrova-panel.settings')));
      assert.deepEqual([stored.range, stored.layout], [half, layout], what);
      const at = await h.cellCentre(page, cell);
      assert.ok(at.width >= 36, `${what}: cells ${at.width} px wide`);
      await touch.down(1, at.x, at.y);
      await waitForCells([cell]);
      await touch.up(1);
      await waitForCells([]);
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

test('the screen is kept on: the wake lock on localhost; on plain HTTP the video starts at a tap, is tried again while refused', async () => {
  // Plain HTTP as a phone on the network sees it: no secure context, no Wake Lock API.
  const plainHttp = () => {
    Object.defineProperty(window, 'isSecureContext', { value: false });
    delete Navigator.prototype.wakeLock;
  };
  // The browser refuses the first `n` tries, as it does while it has reasons of its own.
  const refusing = (n) => `(${plainHttp})(); {
    const play = HTMLMediaElement.prototype.play;
    let refusals = ${n};
    HTMLMediaElement.prototype.play = function () {
      return refusals-- > 0 ? Promise.reject(new DOMException('not now', 'NotAllowedError')) : play.call(this);
    };
  }`;
  // [what, init script, taps, the state after each tap]
  const cases = [
    ['localhost', undefined, 1, [/^on wake lock$/]],
    ['plain HTTP', plainHttp, 1, [/^on video$/]],
    ['plain HTTP, refused once', refusing(1), 2, [/^off$/, /^on video$/]],
    ['plain HTTP, never plays', refusing(1000), 2, [/^off$/, /^off$/]],
  ];
  for (const [what, initScript, taps, states] of cases) {
    const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true });
    try {
      await context.grantPermissions(['screen-wake-lock']).catch(() => {});
      if (initScript) await context.addInitScript(initScript);
      const page = await context.newPage();
      await page.goto(panel.url);
      // Chromium's own autoplay rule, so the page is looked at only through looks that are no activation.
      const cdp = await context.newCDPSession(page);
      const look = h.quietLooks(cdp);
      const touch = new h.TouchScreen(cdp);
      await look.until("document.getElementById('status').classList.contains('connected')");
      const at = await look.value("(() => { const b = document.querySelector('.cell[data-cell=\"6\"]').getBoundingClientRect(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 }; })()");
      for (let tap = 0; tap < taps; tap++) {
        await touch.down(1, at.x, at.y);
        await h.sleep(300);
        // A finger put down is no user activation: nothing is tried, nothing refused.
        if (tap === 0 && what !== 'localhost') assert.equal(await look.value('document.body.dataset.wake'), 'waiting', `${what}: at the first finger down`);
        await touch.up(1);
        const expected = states[tap];
        await look.until(`${expected}.test(document.body.dataset.wake)`, 10000)
          .catch(async () => assert.fail(`${what}, tap ${tap + 1}: the screen is "${await look.value('document.body.dataset.wake')}"`));
        const chip = await look.value("!document.getElementById('wake').hidden");
        assert.equal(chip, /off/.test(expected.source), `${what}, tap ${tap + 1}: the "Screen may dim" chip`);
        if (chip) {
          assert.match(await look.value("document.getElementById('wake').title"), /may dim.*does not play here \(NotAllowedError\)/);
          if (what === 'plain HTTP, never plays') await page.screenshot({ path: path.join(SHOTS, 'screen-may-dim.png') });
        }
      }
    } finally {
      await context.close();
    }
  }
});

// Every button and the status wholly on the screen: upright phones showing
// half the cells, and the landscape sizes with both chips showing.
test('the bar keeps every button and the status on the screen at every size', async () => {
  const cases = [
    ['upright-390', 390, 844, { range: 'left' }], ['upright-430', 430, 932, { range: 'left' }],
    ['upright-375', 375, 667, { range: 'left' }], ['upright-375-right', 375, 667, { range: 'right' }],
    ['landscape-667', 667, 375, {}], ['landscape-844', 844, 390, {}],
  ];
  for (const [name, width, height, settings] of cases) {
    const { context, page } = await open(width, height, settings);
    try {
      assert.equal(await page.isVisible('#rotate'), false, `${name}: the page asks to be turned`);
      await page.waitForFunction(() => /^\d+ ms$/.test(document.getElementById('status-detail').textContent));
      for (const [chips, again] of [[false, false], [true, false], [true, true]]) {
        // Both chips, as when the screen may dim and a browser holds something.
        if (chips) await page.evaluate(() => { document.getElementById('wake').hidden = false; document.getElementById('inputs').hidden = false; });
        // The word after a real outage: the panel paused until the page says its frames are late.
        if (again) {
          const frozen = h.panelProcess();
          process.kill(frozen, 'SIGSTOP');
          try {
            await page.waitForFunction(() => document.getElementById('status').classList.contains('late'));
          } finally {
            process.kill(frozen, 'SIGCONT');
          }
          await page.waitForFunction(() => document.getElementById('status').classList.contains('again'));
          assert.equal(await page.textContent('#status-text'), 'Playing again');
        }
        const bar = await box(page, '#bar');
        const play = await box(page, '#play');
        for (const selector of ['#status', '#coin', '#card', '#scan', '#test', '#service', '#fullscreen', '#settings-open', ...(chips ? ['#wake', '#inputs'] : [])]) {
          if (!(await page.isVisible(selector))) continue;
          const b = await box(page, selector);
          const inside = b.x >= 0 && b.y >= 0 && b.x + b.width <= width + 0.5 && b.y + b.height <= bar.y + bar.height + 0.5;
          assert.ok(inside && b.width >= 24, `${name}${chips ? ' with chips' : ''}${again ? ', playing again' : ''}: ${selector} is not wholly on screen: ${JSON.stringify(b)}`);
        }
        const cut = await page.evaluate(() => ['status-text', 'status-detail', 'coin', 'service']
          .filter((id) => { const e = document.getElementById(id); return e.offsetWidth && e.scrollWidth > e.clientWidth + 1; }));
        assert.deepEqual(cut, [], `${name}: cut off`);
        if (again) assert.ok(await page.evaluate(() => document.getElementById('status').classList.contains('again') && document.getElementById('status-text').offsetWidth > 0), `${name}: "Playing again" not shown`);
        assert.ok(play.height >= height * 0.6, `${name}: the bar leaves ${play.height} px to play`);
        await page.screenshot({ path: path.join(SHOTS, `bar-${name}${chips ? '-chips' : ''}${again ? '-again' : ''}.png`) });
      }
    } finally {
      await context.close();
    }
  }
});

test('the air keeps its height when the slider is made taller, and says when it has none', async () => {
  const { context, page } = await open(...sizes.phone);
  const setHeights = async (slider) => {
    await page.click('#settings-open');
    await page.fill('#set-slider-height', String(slider));
    await page.dispatchEvent('#set-slider-height', 'input');
  };
  const shares = () => page.evaluate(() => {
    const heightOf = (id) => document.getElementById(id).getBoundingClientRect().height;
    const room = heightOf('play') - heightOf('dead-band');
    return { slider: (100 * heightOf('slider')) / room, air: (100 * heightOf('air')) / room, warning: !document.getElementById('air-warning').hidden };
  });
  // Per cent of the play area, give or take the slider's border.
  const sharesAre = async (expected, what) => {
    const drawn = await shares();
    const near = Math.abs(drawn.slider - expected.slider) < 1.5 && Math.abs(drawn.air - expected.air) < 1.5 && drawn.warning === expected.warning;
    assert.ok(near, `${what}: ${JSON.stringify(drawn)}`);
  };
  try {
    await setHeights(100);
    assert.match(await page.textContent('#air-hint'), /air is on but has no height/);
    await page.click('#settings-form button[type=submit]');
    await sharesAre({ slider: 100, air: 0, warning: true }, 'slider 100 %');
    await page.screenshot({ path: path.join(SHOTS, 'air-without-height.png') });
    await setHeights(60);
    assert.equal(await page.isVisible('#air-hint'), false);
    assert.equal(await page.inputValue('#set-air-height'), '40', 'the stored air height');
    await page.click('#settings-form button[type=submit]');
    await sharesAre({ slider: 60, air: 40, warning: false }, 'back to 60 %');
    // Air off: the slider takes the air's share too.
    await page.click('#settings-open');
    await page.uncheck('#set-air');
    await page.click('#settings-form button[type=submit]');
    const slider = await box(page, '#slider');
    const playBox = await box(page, '#play');
    assert.ok(slider.height >= playBox.height - 4, `air off: slider ${slider.height} of ${playBox.height}`);
  } finally {
    await context.close();
  }
});

test('the pairing page says when no phone can reach the panel, and whether its code is kept', async () => {
  // The test's panel listens on 127.0.0.1 only: its console gives the pairing page that says so.
  const printed = panel.output.match(/: open\n {2}(http:\S+\/pair\?\S+)\n/)[1];
  assert.match(printed, /&lan=0/);
  assert.doesNotMatch(printed, /kept=1/);
  const reachable = printed.replace(/&why=\w+&lan=0/, '');
  // The cause the panel names, and no other.
  const causes = {
    bind: /same Wi-Fi or network.*without --bind/,
    network: /no network connection.*connect this PC and the phone to the same Wi-Fi/,
    listing: /could not list this PC's network connections/,
  };
  const cases = [
    ['no address', printed, /No address a phone can reach/, false, /new each time/, 'bind'],
    ['no network', printed.replace('why=bind', 'why=network'), /No address a phone can reach/, false, /new each time/, 'network'],
    ['interfaces not listed', printed.replace('why=bind', 'why=listing'), /No address a phone can reach/, false, /new each time/, 'listing'],
    ['an address, code kept', `${reachable}&kept=1`, /Scan to play/, true, /kept: it stays the same.*--new-code/],
  ];
  const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
  try {
    const page = await context.newPage();
    for (const [what, url, title, qr, code, cause] of cases) {
      await page.goto(url);
      assert.match(await page.textContent('h1'), title, what);
      assert.equal(await page.locator('#qr img').count(), qr ? 1 : 0, `${what}: the QR code`);
      const visible = await page.evaluate(() => Array.from(document.querySelectorAll('p, .warn'))
        .filter((e) => e.offsetParent !== null).map((e) => e.innerText.replace(/\s+/g, ' ')).join(' '));
      assert.match(visible, code, what);
      for (const [name, words] of Object.entries(causes)) {
        (name === cause ? assert.match : assert.doesNotMatch)(visible, words, `${what}: ${name}`);
      }
      await page.screenshot({ path: path.join(SHOTS, `pairing-${what.replace(/\W+/g, '-')}.png`), fullPage: true });
    }
  } finally {
    await context.close();
  }
});

test('a page whose frames stop reaching the game, or that loses its panel, draws the slider inactive under a banner', async () => {
  const { context, page, touch } = await open(...sizes.phone);
  try {
    const at = await h.cellCentre(page, 2);
    await touch.down(1, at.x, at.y);
    await page.waitForFunction(() => document.getElementById('input-browser').classList.contains('active'));
    await page.waitForFunction((colour) => getComputedStyle(document.querySelector('.cell[data-cell="3"]')).backgroundColor === colour, tripleColour(3));
    assert.equal(await page.isVisible('#link-banner'), false);
    const drawn = () => page.evaluate(() => ({
      pressed: document.querySelectorAll('.cell.pressed, .band.blocked').length,
      lit: Array.from(document.querySelectorAll('.cell[data-cell]')).filter((c) => getComputedStyle(c).backgroundColor !== 'rgb(0, 0, 0)').length,
      banner: document.getElementById('link-banner').hidden ? '' : document.getElementById('link-banner').textContent,
    }));
    // A panel that stops answering while the connection stays: its echoes are late.
    const frozen = h.panelProcess();
    process.kill(frozen, 'SIGSTOP');
    try {
      await page.waitForFunction(() => /Not reaching the game/.test(document.getElementById('link-banner').textContent)
        && !document.getElementById('link-banner').hidden, null, { timeout: 5000 });
      const late = await drawn();
      assert.deepEqual({ pressed: late.pressed, lit: late.lit }, { pressed: 0, lit: 0 }, 'drawn as if it played while nothing reaches the game');
      await page.screenshot({ path: path.join(SHOTS, 'phone-not-reaching.png') });
    } finally {
      process.kill(frozen, 'SIGCONT');
    }
    // Answers again: the held cell and the LEDs are drawn again.
    await page.waitForFunction(() => document.getElementById('link-banner').hidden && document.querySelector('.cell[data-cell="2"]').classList.contains('pressed'));
    await panel.stop();
    panel = null;
    await page.waitForFunction(() => document.getElementById('inputs').hidden);
    await waitForCells([]);
    // The finger is still down, but nothing of it or of the game's LEDs is drawn as if it played.
    const looks = await drawn();
    assert.deepEqual({ ...looks, banner: '' }, { pressed: 0, lit: 0, banner: '' });
    assert.match(looks.banner, /(Disconnected|Cannot connect|not reachable).*Nothing you touch reaches the game/);
    const status = await box(page, '#status');
    const cut = await page.evaluate(() => { const e = document.getElementById('status-text'); return e.scrollWidth > e.clientWidth + 1; });
    assert.ok(!cut && status.x + status.width <= sizes.phone[0], `the status is cut: ${JSON.stringify(status)}`);
    await page.screenshot({ path: path.join(SHOTS, 'phone-disconnected.png') });
    await touch.up(1);
  } finally {
    await context.close();
  }
});
