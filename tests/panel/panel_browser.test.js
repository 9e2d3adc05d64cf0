// kestrova-panel end to end: Debian's Chromium touches the controller page,
// the panel writes the block, and the stand-in hosts (kestrova-host32 with
// deckgate, kestrova-host64 with cardgate) print what the game receives.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const h = require('./harness');

// Four bytes per LED triple would not do: 96 bytes, byte i = i ("ramp").
const rampColour = (triple) => `rgb(${3 * triple}, ${3 * triple + 1}, ${3 * triple + 2})`;
const AIME_ID = '01234567890123456789';

let folder, host32, host64, panel, browser, controller;

before(h.setUp(async () => {
  folder = h.scratchFolder();
  // Each host's init clears the block: both are up before the panel writes.
  host32 = await h.startHost32(folder, ['--leds', 'ramp']);
  host64 = await h.startHost64(folder);
  panel = await h.startPanel(['--controllers', '2']);
  browser = await h.launchBrowser();
  controller = await h.openController(browser, panel.url, { settings: { aimeId: AIME_ID } });
  await panel.waitFor(/controller connected from 127\.0\.0\.1/);
}));

after(() => h.tearDown({ browser, programs: [panel, host32, host64], folder }));

const waitForCells = (cells) => h.waitForCells(host32, cells);

test('a touch presses the cell under it, a touch on a border both neighbours, and lifting releases', async () => {
  const { page, touch } = controller;
  // Default layout: 16 columns of two from the left, column c holds 2c on top and 2c + 1 below.
  const cell5 = await h.cellCentre(page, 5);
  await touch.down(1, cell5.x, cell5.y);
  const line = await waitForCells([5]);
  assert.match(line, /1 cells? touched, max 128/);
  await touch.up(1);
  await waitForCells([]);

  const cell4 = await h.cellCentre(page, 4);
  const cell6 = await h.cellCentre(page, 6);
  await touch.down(1, (cell4.x + cell6.x) / 2, cell4.y);
  await waitForCells([4, 6]);
  await touch.up(1);
  await waitForCells([]);
});

test('several fingers at once, and a finger sliding across the slider moves its press', async () => {
  const { page, touch } = controller;
  const cell0 = await h.cellCentre(page, 0);
  const cell31 = await h.cellCentre(page, 31);
  await touch.down(1, cell0.x, cell0.y);
  await touch.down(2, cell31.x, cell31.y);
  await waitForCells([0, 31]);
  await touch.up(2);
  await waitForCells([0]);

  const seen = new Set();
  const cell30 = await h.cellCentre(page, 30);
  for (let step = 1; step <= 30; step++) {
    await touch.move(1, cell0.x + ((cell30.x - cell0.x) * step) / 30, cell0.y);
    await h.sleep(25);
  }
  const last = await waitForCells([30]);
  // Everything the host printed on the way, the lines before the last one.
  for (const found of host32.output.matchAll(/slider: (\|.{32}\|)/g)) seen.add(h.pressedCells(found[1]).join(','));
  assert.ok(seen.size >= 4, `the press moved through few positions: ${[...seen].join(' / ')}; last ${last}`);
  await touch.up(1);
  await waitForCells([]);
});

test('a touch in air band k blocks beams 0 to k', async () => {
  const { page, touch } = controller;
  const band2 = await h.bandCentre(page, 2);
  await touch.down(1, band2.x, band2.y);
  // Block bytes 0, 1, 2 are host bits 1, 0, 3.
  await host32.waitFor(/ir beams: 0x0B, bits 0 1 3 blocked\n/);
  const band5 = await h.bandCentre(page, 5);
  await touch.move(1, band5.x, band5.y);
  await host32.waitFor(/ir beams: 0x3F, bits 0 1 2 3 4 5 blocked\n/);
  await touch.up(1);
  await host32.waitFor(/ir beams: none blocked\n/);
});

test('coin on a tap; test only after a long press', async () => {
  const { page, touch } = controller;
  const coin = await h.elementCentre(page, '#coin');
  await touch.down(1, coin.x, coin.y);
  await touch.up(1);
  await host32.waitFor(/coins: 1\n/);

  const testButton = await h.elementCentre(page, '#test');
  host32.skipToEnd();
  await touch.down(1, testButton.x, testButton.y);
  await h.sleep(300);
  await touch.up(1);
  await h.sleep(1200);
  assert.doesNotMatch(host32.since(), /test button/, 'a short touch pressed test');

  await touch.down(1, testButton.x, testButton.y);
  await host32.waitFor(/test button: pressed\n/);
  await touch.up(1);
  await host32.waitFor(/test button: released\n/);
});

test('the card button holds the stored Aime card to the reader for a few seconds, scan asks for the ID file', async () => {
  const { page, touch } = controller;
  const card = await h.elementCentre(page, '#card');
  await touch.down(1, card.x, card.y);
  await touch.up(1);
  const started = Date.now();
  await host64.waitFor(new RegExp(`card: Aime ${AIME_ID}\n`));
  await host64.waitFor(/card: none\n/);
  const held = Date.now() - started;
  assert.ok(held > 2000 && held < 6000, `the card stayed ${held} ms`);

  const scan = await h.elementCentre(page, '#scan');
  await touch.down(1, scan.x, scan.y);
  await touch.up(1);
  const found = await host64.waitFor(/card: Aime ([0-9]{20})\n/);
  const stored = fs.readFileSync(path.join(folder, 'DEVICE/aime.txt'), 'utf8').trim();
  assert.equal(found[1], stored.replace(/\s/g, ''));
});

test('the LED bytes deckgate passes on colour the cells: default reading, then reversed BGR', async () => {
  const { page } = controller;
  const colours = () => page.evaluate(() =>
    Array.from({ length: 32 }, (_, i) => getComputedStyle(document.querySelector(`.cell[data-cell="${i}"]`)).backgroundColor));
  await page.waitForFunction((expected) =>
    getComputedStyle(document.querySelector('.cell[data-cell="31"]')).backgroundColor === expected, rampColour(31));
  assert.deepEqual(await colours(), Array.from({ length: 32 }, (_, i) => rampColour(i)));

  await page.click('#settings-open');
  await page.selectOption('#set-led-order', 'bgr');
  await page.selectOption('#set-led-direction', 'reversed');
  await page.click('#settings-form button[type=submit]');
  const reversedBgr = (cell) => { const t = 31 - cell; return `rgb(${3 * t + 2}, ${3 * t + 1}, ${3 * t})`; };
  await page.waitForFunction((expected) =>
    getComputedStyle(document.querySelector('.cell[data-cell="0"]')).backgroundColor === expected, reversedBgr(0));
  assert.deepEqual(await colours(), Array.from({ length: 32 }, (_, i) => reversedBgr(i)));
});

test('presses of two controllers combine; a second one leaving takes only its own presses', async () => {
  const { page, touch } = controller;
  const second = await h.openController(browser, panel.url);
  const cell3 = await h.cellCentre(page, 3);
  await touch.down(1, cell3.x, cell3.y);
  await waitForCells([3]);
  const cell9 = await h.cellCentre(second.page, 9);
  const cell3b = await h.cellCentre(second.page, 3);
  await second.touch.down(1, cell9.x, cell9.y);
  await second.touch.down(2, cell3b.x, cell3b.y);
  await waitForCells([3, 9]);

  // A third controller is one too many: it is told so, and presses nothing.
  const third = await browser.newPage({ viewport: { width: 800, height: 400 } });
  await third.goto(panel.url);
  await third.waitForFunction(() => document.getElementById('status-text').textContent === 'In use');
  assert.match(await third.textContent('#notice-text'), /in use: 2 controllers already connected/);
  await third.close();

  await second.context.close();  // closes its socket with two fingers down
  await waitForCells([3]);
  await touch.up(1);
  await waitForCells([]);
});

test('a page that freezes with a finger down is released within the heartbeat time-out and plays on after', async () => {
  const { page, touch } = controller;
  const cell12 = await h.cellCentre(page, 12);
  await touch.down(1, cell12.x, cell12.y);
  await waitForCells([12]);
  // The page's thread busy for 4 s: its socket stays open, its heartbeats stop.
  await page.evaluate(() => setTimeout(() => { const end = Date.now() + 4000; while (Date.now() < end); }, 0));
  const frozen = Date.now();
  await waitForCells([]);
  const released = Date.now() - frozen;
  await panel.waitFor(/silent for 1500 ms: released everything it held; the connection stays open/);
  // The time-out, plus the panel's tick and the host's report: a slow machine's margin.
  assert.ok(released < 1500 + 1000, `released after ${released} ms`);
  // Its thread runs again: the same connection takes the finger again, and the page says it plays.
  await panel.waitFor(/back after \d+ ms silent: taking its state again/);
  await waitForCells([12]);
  await page.waitForFunction(() => document.getElementById('status-text').textContent === 'Playing again', null, { timeout: 15000 });
  assert.doesNotMatch(panel.output, /left: no heartbeat/);
  await touch.up(1);
  await waitForCells([]);
});

test('a page sent to the background lets go at once and comes back when shown', async () => {
  const { page, touch } = controller;
  const cell14 = await h.cellCentre(page, 14);
  await touch.down(1, cell14.x, cell14.y);
  await waitForCells([14]);
  const setHidden = (hidden) => page.evaluate((value) => {
    Object.defineProperty(document, 'hidden', { value, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: value ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const hidden = Date.now();
  await setHidden(true);
  await waitForCells([]);
  assert.ok(Date.now() - hidden < 1000, `released after ${Date.now() - hidden} ms`);
  await panel.waitFor(/left: the page closed the connection/);
  await touch.up(1);
  await setHidden(false);
  await page.waitForFunction(() => document.getElementById('status').classList.contains('connected'));
});

test('a browser killed with a finger down releases everything', async () => {
  const { page, touch } = controller;
  const cell20 = await h.cellCentre(page, 20);
  const band0 = await h.bandCentre(page, 0);
  await touch.down(2, band0.x, band0.y);
  await host32.waitFor(/ir beams: 0x02, bits 1 blocked\n/);
  await touch.down(1, cell20.x, cell20.y);
  await waitForCells([20]);
  const killed = Date.now();
  browser.killHard();
  browser = null;
  await host32.waitForAll([/slider: \| {32}\| not touched\n/, /ir beams: none blocked\n/]);
  const released = Date.now() - killed;
  assert.ok(released < 1500 + 1000, `released after ${released} ms`);
});

// A raw request to the panel; its status code and body.
function request(pathAndQuery, headers = {}) {
  return new Promise((resolve, reject) => {
    const sent = http.get({ host: '127.0.0.1', port: panel.port, path: pathAndQuery, headers }, (answer) => {
      let body = '';
      answer.on('data', (chunk) => { body += chunk; });
      answer.on('end', () => resolve({ status: answer.statusCode, body }));
    });
    sent.on('upgrade', (answer, socket) => { socket.destroy(); resolve({ status: answer.statusCode, body: '' }); });
    sent.on('error', reject);
  });
}

test('the page and the socket are refused without the right code, for another host or another origin', async () => {
  const host = `127.0.0.1:${panel.port}`;
  const upgrade = { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
    'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', Host: host, Origin: `http://${host}` };
  const cases = [
    ['page without a code', '/', {}, 403],
    ['page with a wrong code', '/?code=aaaaaaaaaaaaaaaa', {}, 403],
    ['page with the code and one letter more', `/?code=${panel.code}x`, {}, 403],
    ['page with the code', `/?code=${panel.code}`, {}, 200],
    ['page under a foreign host name', `/?code=${panel.code}`, { Host: `attacker.example:${panel.port}` }, 403],
    ['a file path', '/../../windows/win.ini', {}, 404],
    ['socket without a code', '/ws', upgrade, 403],
    ['socket with a wrong code', '/ws?code=aaaaaaaaaaaaaaaa', upgrade, 403],
    ['socket from a foreign page', `/ws?code=${panel.code}`, { ...upgrade, Origin: 'http://attacker.example' }, 403],
    ['socket without an origin', `/ws?code=${panel.code}`, { ...upgrade, Origin: undefined }, 403],
    ['socket with the code', `/ws?code=${panel.code}`, upgrade, 101],
  ];
  for (const [what, target, headers, expected] of cases) {
    const clean = Object.fromEntries(Object.entries(headers).filter(([, v]) => v !== undefined));
    const { status, body } = await request(target, clean);
    assert.equal(status, expected, what);
    if (status === 403) {
      assert.doesNotMatch(body, /<script/i, `${what}: the refusal shows the page`);
      assert.match(body, /<h1>[^<]+<\/h1>/, `${what}: the refusal page says why`);
    }
  }
});

test('bad frames get a clear close reason or are ignored, and change nothing in the block', async () => {
  browser = await h.launchBrowser();
  const page = await (await browser.newContext()).newPage();
  await page.goto(panel.url);  // its own controller takes one of the two slots, the probes the other
  const probe = (frame) => page.evaluate(async ({ url, bytes, text, repeat, wait }) => {
    const socket = new WebSocket(url);
    socket.binaryType = 'arraybuffer';
    return new Promise((resolve) => {
      socket.onmessage = (event) => {
        if (new Uint8Array(event.data)[0] !== 0x82) return;  // wait for the panel's hello
        for (let i = 0; i < (repeat || 1); i++) socket.send(text !== undefined ? text : new Uint8Array(bytes));
        setTimeout(() => { resolve({ open: true }); socket.close(); }, wait || 500);
      };
      socket.onclose = (event) => resolve({ code: event.code, reason: event.reason });
    });
  }, { url: `ws://127.0.0.1:${panel.port}/ws?code=${panel.code}`, ...frame });
  host32.skipToEnd();
  const state = (beams, buttons) => [0x01, ...new Array(32).fill(200), beams, buttons];
  const cases = [
    ['state too short', { bytes: [0x01, 200, 200] }, 1002, /message type 0x01 has 35 bytes, got 3/],
    ['beam beyond beam 5', { bytes: state(0x40, 0) }, 1002, /beam mask 0x40/],
    ['button beyond service', { bytes: state(0, 0x04) }, 1002, /button mask 0x04/],
    ['card of unknown kind', { bytes: [0x03, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10] }, 1002, /card kind 7/],
    ['empty message', { bytes: [] }, 1002, /empty message/],
    ['text instead of binary', { text: 'hello' }, 1007, /binary messages only/],
    ['a state of 600 bytes', { bytes: [0x01, ...new Array(599).fill(1)] }, 1002, /message type 0x01 has 35 bytes, got 600/],
    // On a busy machine the panel reads a flood more slowly than it comes;
    // the limit still cuts it, given the time to read past the burst.
    ['a flood of heartbeats', { bytes: [0x06, 0, 0, 0, 1], repeat: 5000, wait: 5000 }, 1008, /too many messages/],
  ];
  for (const [what, frame, code, reason] of cases) {
    const result = await probe(frame);
    assert.equal(result.code, code, `${what}: ${JSON.stringify(result)}`);
    assert.match(result.reason, reason, what);
  }
  // Past the frame size limit the panel closes without reading the frame, so
  // the browser may see the connection reset before the close frame (1006).
  const huge = await probe({ bytes: new Array(65536).fill(1) });
  assert.ok([1009, 1006].includes(huge.code), `a 64 KB frame: ${JSON.stringify(huge)}`);
  assert.deepEqual(await probe({ bytes: [0x7e, 1, 2, 3] }), { open: true }, 'an unknown type is ignored');
  await h.sleep(300);
  assert.doesNotMatch(host32.since(), /slider:|ir beams|test button|service button/, 'a bad frame reached the block');
});

test('a connection that sends nothing, or half a request, is closed within the request time-out', async () => {
  const closedAfter = (send) => new Promise((resolve, reject) => {
    const started = Date.now();
    const socket = net.connect(panel.port, '127.0.0.1', () => { if (send) socket.write(send); });
    socket.on('close', () => resolve(Date.now() - started));
    socket.on('error', () => {});
    setTimeout(() => { socket.destroy(); reject(new Error('still open after 15 s')); }, 15000);
  });
  const [silent, half] = await Promise.all([closedAfter(''), closedAfter('GET /?code=')]);
  for (const [what, ms] of [['silent', silent], ['half a request', half]]) {
    assert.ok(ms >= 4000 && ms < 8000, `${what}: closed after ${ms} ms`);
  }
});

test('stopping the panel releases what a controller holds', async () => {
  const { page, touch } = await h.openController(browser, panel.url);
  const cell25 = await h.cellCentre(page, 25);
  await touch.down(1, cell25.x, cell25.y);
  await waitForCells([25]);
  panel.child.stdin.end();
  await waitForCells([]);
});

test('bad options and a port already taken are refused with a clear message', async () => {
  const taken = net.createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  const cases = [
    [['--port', '70000'], 2, /--port must be a whole number from 0 to 65535, got "70000"/],
    [['--controllers', '0'], 2, /--controllers must be a whole number from 1 to 16/],
    [['--bind', 'my-pc'], 2, /--bind needs an IPv4 address/],
    [['--colour'], 2, /unknown option "--colour"/],
    [['--port', '0', '--port', '8732'], 2, /--port is given twice; give it once/],
    // This file's panel runs meanwhile: --second-panel lets this one get as far as the port.
    [['--second-panel', '--bind', '127.0.0.1', '--port', String(taken.address().port)], 1, /cannot listen on 127\.0\.0\.1 port \d+: .*choose another with --port/],
  ];
  try {
    for (const [args, code, message] of cases) {
      const run = new h.WineProgram(path.join(h.X64_BIN, 'kestrova-panel.exe'), args);
      assert.equal(await run.stop(), code, args.join(' '));
      assert.match(run.output, message, args.join(' '));
    }
  } finally {
    taken.close();
  }
});

test('the panel stops cleanly and reports what it counted', async () => {
  assert.equal(await panel.stop(), 0);
  assert.match(panel.output, /stopped: everything the controllers held was released/);
  assert.match(panel.output, /\b1 of unknown type ignored/);
  assert.match(panel.output, /8 for malformed frames, 1 for flooding/);
  assert.match(panel.output, /frame in to block written: median [0-9.]+ us, p99 [0-9.]+ us/);
  panel = null;
});
