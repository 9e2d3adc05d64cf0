// What the panel's browser tests and its benchmark share: Windows programs
// run under Wine in the project's prefix, their output read line by line,
// and Debian's Chromium driven over the DevTools protocol with real
// multi-touch input. Everything talks to 127.0.0.1 only.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '../..');
// The build trees' bin folders, named by whoever runs the tests (CTest
// from the configured tree; by hand: KESTROVA_X64_BIN=build/x64/bin ...).
function binFolder(variable) {
  const folder = process.env[variable];
  if (!folder) throw new Error(`${variable} must name a build tree's bin folder`);
  return folder;
}
const WINE_RUN = path.join(ROOT, 'cmake/wine-run.sh');
const CHROMIUM = process.env.KESTROVA_CHROMIUM || '/usr/bin/chromium';
// Generous, so that only a hang fails, never a slow machine.
const WAIT_LIMIT_MS = 30000;

// Every process the tests started, so that a failed set-up can end them all.
const started = new Set();
function track(child) {
  started.add(child);
  child.on('exit', () => started.delete(child));
  return child;
}

// A set-up for node:test's before(): when it fails (a program that does not
// start, a name that does not resolve, no browser) the test program says
// why and ends at once, with everything it started, instead of waiting on
// the processes it left behind.
function setUp(body) {
  return async () => {
    try {
      await body();
    } catch (error) {
      console.error(`set-up failed: ${error && error.stack ? error.stack : error}`);
      for (const child of started) {
        try { child.kill('SIGKILL'); } catch (e) { /* gone already */ }
      }
      process.exit(1);
    }
  };
}

// The end of a suite: the browser closed, each program stopped, the scratch
// folder removed; whatever was never started is passed over.
async function tearDown({ browser, programs = [], folder }) {
  if (browser) await browser.close().catch(() => {});
  for (const program of programs) if (program) await program.stop();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
}

// A Unix path as Wine's Z: drive shows it.
const windowsPath = (unixPath) => 'Z:' + path.resolve(unixPath).replace(/\//g, '\\');

// A Windows program under Wine, its output kept and searchable.
class WineProgram {
  constructor(program, args, { cwd } = {}) {
    this.name = path.basename(program);
    this.output = '';
    this.matched = 0;
    this.waiters = [];
    this.child = track(spawn(WINE_RUN, [program, ...args], { cwd: cwd || ROOT, stdio: ['pipe', 'pipe', 'pipe'] }));
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
    const take = (chunk) => {
      this.output += chunk.toString().replace(/\r/g, '');
      this.waiters = this.waiters.filter((waiter) => !waiter());
    };
    this.child.stdout.on('data', take);
    this.child.stderr.on('data', take);
  }

  // Waits for a line matching `pattern` after the previous match; its match.
  waitFor(pattern, limitMs = WAIT_LIMIT_MS) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const rest = this.output.slice(this.matched);
        const found = rest.match(pattern);
        if (!found) return false;
        this.matched += found.index + found[0].length;
        clearTimeout(timer);
        resolve(found);
        return true;
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((waiter) => waiter !== check);
        reject(new Error(`${this.name}: no ${pattern} within ${limitMs} ms; its output since the last match:\n` +
          this.output.slice(this.matched)));
      }, limitMs);
      if (!check()) this.waiters.push(check);
    });
  }

  // Waits for each pattern after the previous match, in any order.
  async waitForAll(patterns, limitMs = WAIT_LIMIT_MS) {
    const start = this.matched;
    let end = start;
    for (const pattern of patterns) {
      this.matched = start;
      await this.waitFor(pattern, limitMs);
      end = Math.max(end, this.matched);
    }
    this.matched = end;
  }

  // Everything said after the last match, for checks that something did not happen.
  since() { return this.output.slice(this.matched); }
  skipToEnd() { this.matched = this.output.length; }

  // Closes its input, which the long-running tools take as the sign to stop.
  // Its output pipes are let go shortly after it ends: Wine's background
  // services, started with the first program of a session, inherit them.
  async stop(limitMs = WAIT_LIMIT_MS) {
    this.child.stdin.end();
    const code = await Promise.race([this.exited, new Promise((resolve) => setTimeout(() => resolve('hung'), limitMs))]);
    if (code === 'hung') this.child.kill('SIGKILL');
    await new Promise((resolve) => setTimeout(resolve, 300));
    this.child.stdout.destroy();
    this.child.stderr.destroy();
    return code;
  }
}

// A scratch folder as the stand-in hosts' working directory: a settings
// file and the DEVICE folder for cardgate's ID file.
function scratchFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrova-panel-'));
  fs.writeFileSync(path.join(folder, 'segatools.ini'), '[aime]\r\naimeGen=1\r\n');
  fs.mkdirSync(path.join(folder, 'DEVICE'));
  return folder;
}

async function startHost32(cwd, extraArgs = []) {
  const host = new WineProgram(path.join(binFolder('KESTROVA_X86_BIN'), 'kestrova-host32.exe'),
    [...extraArgs, windowsPath(path.join(binFolder('KESTROVA_X86_BIN'), 'deckgate.dll'))], { cwd });
  await host.waitFor(/ready\n/);
  return host;
}

async function startHost64(cwd) {
  const host = new WineProgram(path.join(binFolder('KESTROVA_X64_BIN'), 'kestrova-host64.exe'),
    [windowsPath(path.join(binFolder('KESTROVA_X64_BIN'), 'cardgate.dll'))], { cwd });
  await host.waitFor(/ready\n/);
  return host;
}

// The panel on a free port of 127.0.0.1; its URL for this PC.
async function startPanel(args = []) {
  const panel = new WineProgram(path.join(binFolder('KESTROVA_X64_BIN'), 'kestrova-panel.exe'), ['--port', '0', '--bind', '127.0.0.1', ...args]);
  const found = await panel.waitFor(/(http:\/\/127\.0\.0\.1:(\d+)\/\?code=([a-z0-9]+))/);
  await panel.waitFor(/ready\n/);
  panel.url = found[1];
  panel.port = Number(found[2]);
  panel.code = found[3];
  return panel;
}

// Chromium on this closed network: no background traffic. Its sandbox is on
// unless we run as root, where Chromium cannot use it (Playwright then
// passes --no-sandbox itself).
// `browser.killHard()` ends all its processes at once, as a crash would.
async function launchBrowser() {
  const server = await chromium.launchServer({
    executablePath: CHROMIUM,
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-default-apps', '--disable-extensions', '--no-first-run', '--no-default-browser-check',
      '--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider',
      '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
      ...(process.env.KESTROVA_CHROMIUM_ARGS ? process.env.KESTROVA_CHROMIUM_ARGS.split(' ') : [])],
  });
  track(server.process());
  const browser = await chromium.connect(server.wsEndpoint());
  const pid = server.process().pid;
  browser.killHard = () => {
    try { process.kill(-pid, 'SIGKILL'); } catch (e) { server.process().kill('SIGKILL'); }
  };
  const close = browser.close.bind(browser);
  browser.close = async () => { await close().catch(() => {}); await server.close().catch(() => {}); };
  return browser;
}

// A touch-screen page at `size`, with a DevTools session for raw touches.
async function openController(browser, url, { width = 1280, height = 720, settings, initScript, initArgument } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, hasTouch: true, isMobile: false });
  if (initScript) await context.addInitScript(initScript, initArgument);
  if (settings) {
    await context.addInitScript((saved) => localStorage.setItem('kestrova-panel.settings', saved), JSON.stringify(settings));
  }
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status').classList.contains('connected'));
  const cdp = await context.newCDPSession(page);
  return { context, page, touch: new TouchScreen(cdp) };
}

// Fingers on the screen, each with an id; every change is one CDP touch
// event carrying all fingers still down, as a touch screen reports them.
class TouchScreen {
  constructor(cdp) { this.cdp = cdp; this.fingers = new Map(); }
  points() { return [...this.fingers].map(([id, { x, y }]) => ({ id, x, y, radiusX: 1, radiusY: 1, force: 0.5 })); }
  async down(id, x, y) {
    this.fingers.set(id, { x, y });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: this.points() });
  }
  async move(id, x, y) {
    await this.moveAll([[id, { x, y }]]);
  }
  // Several fingers moved in one event, as a screen reports a hand sliding.
  async moveAll(moves) {
    for (const [id, at] of moves) this.fingers.set(id, at);
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: this.points() });
  }
  // Chromium ends the points that a touchEnd names, and keeps the others.
  async up(id) {
    const lifted = this.points().filter((point) => point.id === id);
    this.fingers.delete(id);
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: lifted });
  }
}

// Looks into a page that count as no user activation. Playwright's own
// evaluate calls do count as one, and a page that had one may start a video
// with sound at any later time; a test of what a real tap starts must look
// only through this. `value(expression)`; `until(expression)` waits for it to be true.
function quietLooks(cdp) {
  const value = async (expression) => {
    const { result, exceptionDetails } = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, userGesture: false });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception ? exceptionDetails.exception.description : exceptionDetails.text}`);
    return result.value;
  };
  const until = async (expression, limitMs = WAIT_LIMIT_MS) => {
    const end = Date.now() + limitMs;
    while (!(await value(expression))) {
      if (Date.now() > end) throw new Error(`not within ${limitMs} ms: ${expression}`);
      await sleep(50);
    }
  };
  return { value, until };
}

// The centre of a cell or a band on the page, or a point between two cells.
async function cellCentre(page, cell) {
  return page.evaluate((c) => {
    const box = document.querySelector(`.cell[data-cell="${c}"]`).getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2, width: box.width, height: box.height };
  }, cell);
}
async function bandCentre(page, band) {
  return page.evaluate((k) => {
    const box = document.querySelectorAll('#air .band')[k].getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }, band);
}
async function elementCentre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The cells a host's "slider: |...|" line shows pressed.
function pressedCells(sliderLine) {
  const bar = sliderLine.match(/\|(.{32})\|/)[1];
  return [...bar].flatMap((c, i) => (c === ' ' ? [] : [i]));
}

// Waits for the next slider line of a 32-bit host that shows exactly `cells` pressed.
async function waitForCells(host32, cells) {
  for (;;) {
    const found = await host32.waitFor(/slider: (\|.{32}\|[^\n]*)\n/);
    if (JSON.stringify(pressedCells(found[1])) === JSON.stringify(cells)) return found[1];
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The Linux process in which Wine runs this tree's panel (its name cut to 15
// characters; Wine shows the program's Windows path), to pause it as a stall
// does or to count its wake-ups.
function panelProcess() {
  const exe = windowsPath(path.join(binFolder('KESTROVA_X64_BIN'), 'kestrova-panel.exe'));
  const found = fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((entry) => {
    try { return fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0] === exe; } catch (e) { return false; }
  });
  if (found.length !== 1) throw new Error(`processes of ${exe}: ${found.length > 0 ? found.join(', ') : 'none'}`);
  return Number(found[0]);
}
// How often the process's main thread (the panel's server runs on it) has
// given up the processor so far: each wake-up, and each wait for Wine's server.
function mainThreadSwitches(pid) {
  const status = fs.readFileSync(`/proc/${pid}/task/${pid}/status`, 'utf8');
  return ['voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches']
    .reduce((sum, field) => sum + Number(status.match(new RegExp(`\\n${field}:\\s+(\\d+)`))[1]), 0);
}

module.exports = {
  ROOT,
  get X64_BIN() { return binFolder('KESTROVA_X64_BIN'); },
  get X86_BIN() { return binFolder('KESTROVA_X86_BIN'); },
  WineProgram, track, setUp, tearDown, scratchFolder, startHost32, startHost64, startPanel, launchBrowser,
  openController, TouchScreen, quietLooks, cellCentre, bandCentre, elementCentre, pressedCells, waitForCells, sleep, windowsPath,
  panelProcess, mainThreadSwitches,
};
