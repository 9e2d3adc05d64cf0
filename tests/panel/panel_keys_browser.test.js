// kestrova-panel's keyboard end to end: keys pressed with SendInput (through
// key_presser.exe) while a browser touches the page reach kestrova-host32
// through the running panel; a broken layout file keeps the panel from
// starting; --keys off leaves the keyboard alone.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

// The built-in layout's keys used here (Windows virtual-key codes).
const KEY = { E: 0x45, D: 0x44, F: 0x46, SLASH: 0xBF, Z: 0x5A, W: 0x57 };

// key_presser.exe under Wine: one line per key event, answered "ok".
class KeyPresser {
  constructor() { this.program = new h.WineProgram(path.join(h.X64_BIN, 'key_presser.exe'), []); }
  async send(action, code) {
    this.program.child.stdin.write(`${action} ${code}\n`);
    await this.program.waitFor(/^ok\n/m);
  }
  down(code) { return this.send('down', code); }
  up(code) { return this.send('up', code); }
  // Lets go of every key it still holds, and ends.
  stop() { return this.program.stop(); }
}

let folder, host32, panel, browser, controller, keys;

before(h.setUp(async () => {
  // A layout file beside the panel would replace the built-in layout.
  assert.ok(!fs.existsSync(path.join(h.X64_BIN, 'kestrova-panel.ini')), 'a kestrova-panel.ini lies beside the panel');
  folder = h.scratchFolder();
  host32 = await h.startHost32(folder);
  panel = await h.startPanel();
  assert.match(panel.output, /keys: the built-in layout .*32 cells and 6 beams bound, pressure 128\n/);
  browser = await h.launchBrowser();
  controller = await h.openController(browser, panel.url);
  await panel.waitFor(/controller connected from 127\.0\.0\.1/);
  keys = new KeyPresser();
}));

after(async () => {
  if (keys) await keys.stop();
  await h.tearDown({ browser, programs: [panel, host32], folder });
});

const waitForCells = (cells) => h.waitForCells(host32, cells);

test('held keys press their cells at the set pressure and block their beams; letting go releases them', async () => {
  await keys.down(KEY.E);
  const line = await waitForCells([0]);
  assert.match(line, /1 cells? touched, max 128/);
  await keys.down(KEY.SLASH);
  await waitForCells([0, 31]);
  // The console gathers changes for 0.1 s: asked while the keys are held,
  // it shows them however fast the rest goes.
  await panel.waitFor(/input: keys \((cells 0 31|cell 31|cell 0)\)\n/);
  await keys.up(KEY.E);
  await waitForCells([31]);
  await keys.up(KEY.SLASH);
  await waitForCells([]);

  // Beam 0 is block byte 0, which the host shows as bit 1; beam 5 is bit 4.
  await keys.down(KEY.Z);
  await host32.waitFor(/ir beams: 0x02, bits 1 blocked\n/);
  await keys.down(KEY.W);
  await host32.waitFor(/ir beams: 0x12, bits 1 4 blocked\n/);
  await keys.up(KEY.Z);
  await keys.up(KEY.W);
  await host32.waitFor(/ir beams: none blocked\n/);
});

test('a key and a touch combine: a cell stays pressed while either presses it', async () => {
  const { page, touch } = controller;
  const cell5 = await h.cellCentre(page, 5);
  await touch.down(1, cell5.x, cell5.y);
  await waitForCells([5]);
  await keys.down(KEY.E);
  await waitForCells([0, 5]);
  // The console says which input holds what; the page shows its own part
  // only: what the keyboard holds stays on the PC.
  await panel.waitFor(/input: keys \(cell 0\) \+ browser \(cell 5\)\n/);
  await page.waitForFunction(() => document.getElementById('input-browser').classList.contains('active'));
  assert.equal(await page.locator('#input-keys').count(), 0, 'the page shows a chip for the keys');
  // F is cell 5's own key: the finger lifts, the key keeps the cell down.
  await keys.down(KEY.F);
  await h.sleep(100);
  host32.skipToEnd();
  await touch.up(1);
  await h.sleep(300);
  // The host prints the slider when it changes: nothing, or cells 0 and 5 still.
  for (const found of host32.since().matchAll(/slider: (\|.{32}\|)/g)) {
    assert.deepEqual(h.pressedCells(found[1]), [0, 5], host32.since());
  }
  await keys.up(KEY.F);
  await waitForCells([0]);
  // And the other way round: the key lets go while the finger stays.
  await touch.down(1, cell5.x, cell5.y);
  await waitForCells([0, 5]);
  await keys.up(KEY.E);
  await waitForCells([5]);
  await touch.up(1);
  await waitForCells([]);
  await panel.waitFor(/input: none\n/);
  await page.waitForFunction(() => !document.getElementById('input-browser').classList.contains('active'));
});

test('a page learns nothing of the keyboard: pressing and letting go of keys sends it nothing', async () => {
  // Every message the page receives, with its first byte and its flags.
  const recorder = () => {
    window.received = [];
    const Native = window.WebSocket;
    window.WebSocket = function (...args) {
      const socket = new Native(...args);
      socket.addEventListener('message', (event) => {
        if (event.data instanceof ArrayBuffer) window.received.push(Array.from(new Uint8Array(event.data).slice(0, 2)));
      });
      return socket;
    };
    window.WebSocket.prototype = Native.prototype;
    Object.assign(window.WebSocket, { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 });
  };
  // The panel takes one controller: this page takes the place of the first.
  await controller.context.close();
  controller = null;
  await panel.waitFor(/controller from 127\.0\.0\.1 left/);
  const listener = await h.openController(browser, panel.url, { initScript: recorder });
  await panel.waitFor(/controller connected from 127\.0\.0\.1/);
  await h.sleep(300);
  const before = await listener.page.evaluate(() => window.received.length);
  // A short burst of typing on cells and beams, as a PC's user types elsewhere.
  for (const code of [KEY.E, KEY.D, KEY.Z, KEY.F, KEY.SLASH]) {
    await keys.down(code);
    await h.sleep(40);
    await keys.up(code);
  }
  await waitForCells([]);
  await h.sleep(300);
  const during = await listener.page.evaluate((from) => window.received.slice(from), before);
  const HEARTBEAT_ECHO = 0x86;
  assert.deepEqual(during.filter(([type]) => type !== HEARTBEAT_ECHO), [], 'frames arrived while only keys changed');
  const all = await listener.page.evaluate(() => window.received);
  assert.ok(all.every(([type, flags]) => type !== 0x83 || (flags & 0x02) === 0), `an inputs frame told of keys: ${JSON.stringify(all)}`);
  await listener.context.close();
});

test('a layout file with an unknown key name or a key bound twice keeps the panel from starting, naming the line', async () => {
  const cases = [
    { text: '[keys]\r\ncell0=E\r\ncell1=NOSUCHKEY\r\n', message: /line 3: unknown key name "NOSUCHKEY" for cell 1/ },
    { text: '[keys]\r\ncell0=E\r\n; cell 1\r\ncell1=e\r\n', message: /line 4: key E is bound twice: to cell 0 on line 2/ },
  ];
  for (const { text, message } of cases) {
    const file = path.join(folder, 'broken.ini');
    fs.writeFileSync(file, text);
    const broken = new h.WineProgram(path.join(h.X64_BIN, 'kestrova-panel.exe'),
      ['--port', '0', '--bind', '127.0.0.1', '--keys', h.windowsPath(file)]);
    const code = await broken.exited;
    assert.equal(code, 2, broken.output);
    assert.match(broken.output, message);
    assert.match(broken.output, /not starting with half a layout/);
    assert.doesNotMatch(broken.output, /holding the block|ready/);
  }
});

test('--keys off leaves the keyboard alone', async () => {
  await panel.stop();
  panel = await h.startPanel(['--keys', 'off']);
  assert.match(panel.output, /keys: off/);
  host32.skipToEnd();
  await keys.down(KEY.E);
  await keys.down(KEY.Z);
  await h.sleep(500);
  await keys.up(KEY.E);
  await keys.up(KEY.Z);
  const seen = host32.since();
  for (const found of seen.matchAll(/slider: (\|.{32}\|)/g)) assert.deepEqual(h.pressedCells(found[1]), [], seen);
  assert.doesNotMatch(seen, /ir beams: 0x/);
  assert.doesNotMatch(panel.since(), /input: keys/);
});
