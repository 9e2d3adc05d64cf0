// The panel's benchmark rows: touches that the real browser dispatches at
// random moments, from the DevTools call to deckgate's slider callback in a
// stand-in host, beside the slider's own block-to-callback latency measured
// in the same run; the panel's own share (frame in to block written); its
// CPU while idle and under a continuous slide; and touch and key to callback
// again with every core busy, beside their idle twins, in each of deckgate's
// slider modes: the working folder's (sliderTimer=0), then one more for each
// folder that KESTROVA_SLIDER_MODE_FOLDERS names (colon-separated; each
// folder's settings choose its mode). Prints CSV rows in the
// benchmark table's columns: figure,unit,value,floor,ratio,target,result,floor_is.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/panel/harness');

const TOUCHES = Number(process.env.KESTROVA_PANEL_BENCH_TOUCHES || 600);
const CPU_SECONDS = Number(process.env.KESTROVA_PANEL_BENCH_CPU_SECONDS || 10);
// Fewer under load: those rows take a few seconds each.
const LOADED_TOUCHES = Number(process.env.KESTROVA_PANEL_BENCH_LOADED_TOUCHES || 150);
const KEY_PRESSES = Number(process.env.KESTROVA_PANEL_BENCH_KEY_PRESSES || 150);
// The load stops by itself after this, should a run fail before it says so.
const LOAD_LIMIT_MS = 60000;
const MODE_FOLDERS = (process.env.KESTROVA_SLIDER_MODE_FOLDERS || '').split(':').filter(Boolean);
const SLIDE_EVENTS_PER_SECOND = 120;

const nowNs = () => Number(process.hrtime.bigint());
// Nearest rank, the rule of toolkit/percentile.h that the C++ rows use.
const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const rank = (q) => sorted[Math.min(sorted.length, Math.max(1, Math.ceil(q * sorted.length))) - 1];
  return { median: rank(0.5), p99: rank(0.99), max: sorted[sorted.length - 1], count: sorted.length };
};
const format = (value) => Number(value.toPrecision(4)).toString();
// The same rule as the C++ benchmarks' rows: a target is value <= factor * floor + offset.
function row(figure, unit, value, floor, floorIs, target) {
  if ([figure, floorIs].some((text) => text.includes(','))) throw new Error(`a comma in the row "${figure}"`);
  const ratio = floor > 0 ? (value / floor).toFixed(2) : '-';
  const result = target ? (value <= target.factor * floor + target.offset ? 'met' : 'missed') : '-';
  console.log([figure, unit, format(value), format(floor), ratio, target ? target.text : '-', result, floorIs].join(','));
}

// The Linux process in which Wine runs `exe` (its name, cut to 15 characters).
function winePid(exe) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const comm = fs.readFileSync(`/proc/${entry}/comm`, 'utf8').trim();
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (comm.length > 0 && exe.startsWith(comm) && cmdline.includes(h.windowsPath(h.X64_BIN))) return Number(entry);
    } catch (e) { /* gone meanwhile */ }
  }
  throw new Error(`no process runs ${exe}`);
}
// CPU time of every thread of a process, in ns.
function cpuNs(pid) {
  let total = 0;
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    try { total += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]); } catch (e) { /* ended */ }
  }
  return total;
}
// Context switches of every thread of a process: its wake-ups, and its waits
// for Wine's server.
function switches(pid) {
  let total = 0;
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const status = fs.readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
      for (const field of ['voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches']) {
        total += Number(status.match(new RegExp(`\\n${field}:\\s+(\\d+)`))[1]);
      }
    } catch (e) { /* ended */ }
  }
  return total;
}
async function cpuPercent(pid, seconds, during = async () => h.sleep(seconds * 1000)) {
  const cpuBefore = cpuNs(pid), wallBefore = nowNs();
  await during();
  return (100 * (cpuNs(pid) - cpuBefore)) / (nowNs() - wallBefore);
}

// The host's counter against this program's clock: the offset from the
// exchange with the shortest round trip, whose error is at most half of it,
// and the moment on this program's clock that it holds for.
async function clockOffset(host) {
  let best = { rtt: Infinity, offset: 0, at: 0 };
  for (let i = 0; i < 60; i++) {
    const sent = nowNs();
    host.child.stdin.write('sync\n');
    const found = await host.waitFor(/sync (\d+)\n/);
    const received = nowNs();
    if (received - sent < best.rtt) {
      best = { rtt: received - sent, offset: Number(found[1]) - (sent + received) / 2, at: (sent + received) / 2 };
    }
  }
  return best;
}
// A host stamp on this program's clock, the offset interpolated between the
// ones taken before and after the run, so that a slewed clock's drift cancels.
function hostToLocalNs(hostNs, before, after) {
  const span = after.at - before.at;
  const along = span > 0 ? Math.min(1, Math.max(0, (hostNs - before.offset - before.at) / span)) : 0;
  return hostNs - (before.offset + (after.offset - before.offset) * along);
}

// A deckgate host in `cwd`, its slider running; its slider mode as it reads it.
async function startTouchHost(cwd) {
  const host = new h.WineProgram(path.join(h.X86_BIN, 'panel_touch_host.exe'), [], { cwd });
  await host.waitFor(/ready\n/);
  host.child.stdin.write('mode\n');
  host.mode = (await host.waitFor(/mode (\S+)\n/))[1];
  return host;
}
async function hostSummary(host, command, count, limitMs = 120000) {
  host.child.stdin.write(`${command} ${count}\n`);
  const found = await host.waitFor(new RegExp(`${command} ([\\d.]+) ([\\d.]+) ([\\d.]+) (\\d+)\\n`), limitMs);
  const [median, p99, max, seen] = found.slice(1, 5).map(Number);
  return { median, p99, max, count: seen, lost: count - seen };
}
// Runs `during` with every core busy; the number of spinning threads and its result.
async function underLoad(host, during) {
  host.child.stdin.write(`load ${LOAD_LIMIT_MS}\n`);
  const threads = Number((await host.waitFor(/loaded (\d+)\n/))[1]);
  try {
    return { threads, result: await during() };
  } finally {
    host.child.stdin.write('unload\n');
    await host.waitFor(/unloaded\n/);
  }
}

// The page as a touch screen, noting the moment each touch reaches its code,
// on the page's clock (wall time: the origin's wall clock plus its monotonic clock).
async function openBenchPage(browser, url) {
  const opened = await h.openController(browser, url, {
    initScript: () => {
      window.benchDowns = [];
      window.addEventListener('pointerdown', (event) => {
        window.benchDowns.push([performance.timeOrigin + performance.now(), performance.timeOrigin + event.timeStamp]);
      }, { capture: true });
    },
  });
  opened.centres = [];
  for (let cell = 0; cell < 32; cell++) opened.centres.push(await h.cellCentre(opened.page, cell));
  return opened;
}

// Touches at random cells and moments, each lifted before the next: from the
// DevTools call, from the page's handler and from the browser's input stamp
// to the host's callback, in µs.
async function touchRun(host, { page, touch, centres }, count) {
  const downsBefore = await page.evaluate(() => window.benchDowns.length);
  const before = await clockOffset(host);
  const sentNs = [], hostNs = [];
  let missed = 0;
  for (let i = 0; i < count; i++) {
    await h.sleep(5 + Math.random() * 25);
    const cell = Math.floor(Math.random() * 32);
    sentNs.push(nowNs());
    await touch.down(1, centres[cell].x, centres[cell].y);
    try {
      hostNs.push(Number((await host.waitFor(/touch (\d+)[ \d]*\n/, 2000))[1]));
    } catch (e) {
      missed++;
      hostNs.push(NaN);
    }
    await h.sleep(3 + Math.random() * 10);
    await touch.up(1);
    await host.waitFor(/release \d+\n/, 2000).catch(() => {});
  }
  const after = await clockOffset(host);
  const arrivalsNs = hostNs.map((stamp) => hostToLocalNs(stamp, before, after));
  // This program's wall clock against its monotonic one, to read the page's stamps.
  const wallMinusMonotonicNs = (performance.timeOrigin + performance.now()) * 1e6 - nowNs();
  const downs = (await page.evaluate(() => window.benchDowns)).slice(downsBefore);
  const fromDevToolsUs = [], fromPageUs = [], fromEventUs = [];
  arrivalsNs.forEach((arrival, i) => {
    if (Number.isNaN(arrival)) return;
    fromDevToolsUs.push((arrival - sentNs[i]) / 1e3);
    if (!downs[i]) return;
    fromPageUs.push((arrival - (downs[i][0] * 1e6 - wallMinusMonotonicNs)) / 1e3);
    fromEventUs.push((arrival - (downs[i][1] * 1e6 - wallMinusMonotonicNs)) / 1e3);
  });
  return {
    fromDevTools: summary(fromDevToolsUs), fromPage: summary(fromPageUs), fromEvent: summary(fromEventUs), missed,
    clockErrorUs: Math.max(before.rtt, after.rtt) / 2e3,
  };
}

// The rows of one slider mode with every core busy, each beside its idle twin.
function loadedRows(label, idleTouch, loadedTouch, idleKeys, loadedKeys, threads) {
  const busy = label.replace(')', '; every core busy)');
  const twin = `the same row idle (this run); load: ${threads} spinning threads`;
  row(`touch to slider callback (page+panel+deckgate) p99 ${busy}`, 'ms',
    loadedTouch.fromPage.p99 / 1e3, idleTouch.fromPage.p99 / 1e3,
    `${twin}; ${loadedTouch.fromPage.count} touches; ${loadedTouch.missed} lost; clock error <= ${(loadedTouch.clockErrorUs + 100).toFixed(0)} us`);
  row(`key to slider callback via panel p99 ${busy}`, 'us', loadedKeys.p99, idleKeys.p99,
    `${twin}; ${loadedKeys.count} presses; ${loadedKeys.lost} lost`);
}
function keyRow(label, keys, floor) {
  row(`key to slider callback via panel p99 ${label}`, 'us', keys.p99, floor.p99,
    `block write to slider callback (same run); ${keys.count} presses from no key held; ${keys.lost} lost`,
    { factor: 1, offset: 1000, text: '<= floor + 1 ms' });
}

// Runs `during` with a controller page on a panel of its own, so that the
// first panel's share stays a figure of idle frames.
async function withOwnPanel(browser, during) {
  const panel = await h.startPanel();
  try {
    const controller = await openBenchPage(browser, panel.url);
    await h.sleep(1000);
    const result = await during(controller);
    await controller.context.close();
    return result;
  } finally {
    await panel.stop();
  }
}
// Touches and key presses with every core busy.
function loadedRun(host, controller) {
  return underLoad(host, async () =>
    [await touchRun(host, controller, LOADED_TOUCHES), await hostSummary(host, 'keys', KEY_PRESSES)]);
}

// One more mode's touch and key rows, idle and loaded.
async function modeRun(browser, host, touches) {
  const label = `(${host.mode})`;
  const { idleTouch, idleKeys, loaded, floor } = await withOwnPanel(browser, async (controller) => ({
    idleTouch: await touchRun(host, controller, touches),
    idleKeys: await hostSummary(host, 'keys', KEY_PRESSES),
    loaded: await loadedRun(host, controller),
    floor: await hostSummary(host, 'floor', touches),
  }));
  const e2eIs = `slider block write to callback (same run); ${idleTouch.fromPage.count} touches; ${idleTouch.missed} lost`;
  row(`touch to slider callback (page+panel+deckgate) median ${label}`, 'ms', idleTouch.fromPage.median / 1e3, floor.median / 1e3, e2eIs);
  row(`touch to slider callback (page+panel+deckgate) p99 ${label}`, 'ms', idleTouch.fromPage.p99 / 1e3, floor.p99 / 1e3, e2eIs,
    { factor: 1, offset: 1, text: '<= slider p99 + 1 ms' });
  keyRow(label, idleKeys, floor);
  const { threads, result: [loadedTouch, loadedKeys] } = loaded;
  loadedRows(label, idleTouch, loadedTouch, idleKeys, loadedKeys, threads);
}

async function main() {
  let host = await startTouchHost(process.cwd());
  const panel = await h.startPanel();
  const panelPid = winePid('kestrova-panel.exe');
  const browser = await h.launchBrowser();
  try {
    const idleAlone = await cpuPercent(panelPid, CPU_SECONDS);
    const controller = await openBenchPage(browser, panel.url);
    const { touch, centres } = controller;
    await h.sleep(1000);
    const switchesBefore = switches(panelPid), idleStart = nowNs();
    const idleWithPage = await cpuPercent(panelPid, CPU_SECONDS);
    const idleSwitches = (switches(panelPid) - switchesBefore) / ((nowNs() - idleStart) / 1e9);

    const idle = await touchRun(host, controller, TOUCHES);
    const idleKeys = await hostSummary(host, 'keys', KEY_PRESSES);

    // A finger sliding back and forth, 120 pointer events a second.
    const slide = async () => {
      const start = nowNs(), interval = 1e9 / SLIDE_EVENTS_PER_SECOND;
      await touch.down(1, centres[0].x, centres[0].y);
      for (let n = 1; nowNs() - start < CPU_SECONDS * 1e9; n++) {
        const phase = (n % 240) / 120;  // there and back every two seconds
        const along = phase <= 1 ? phase : 2 - phase;
        await touch.move(1, centres[0].x + (centres[30].x - centres[0].x) * along, centres[0].y);
        const wait = (start + n * interval - nowNs()) / 1e6;
        if (wait > 0) await h.sleep(wait);
      }
      await touch.up(1);
    };
    const sliding = await cpuPercent(panelPid, CPU_SECONDS, slide);
    const floor = await hostSummary(host, 'floor', TOUCHES);

    // The panel's own share comes from an idle run: this panel saw no load.
    await controller.context.close();
    await panel.stop();
    const share = panel.output.match(/frame in to block written: median ([\d.]+) us, p99 ([\d.]+) us, max ([\d.]+) us over (\d+)/);

    const label = `(${host.mode})`;
    const e2e = idle.fromPage;
    const e2eIs = `slider block write to callback (same run); ${e2e.count} touches; ${idle.missed} lost; clock error <= ${(idle.clockErrorUs + 100).toFixed(0)} us`;
    if (share) {
      row('panel share: frame in to block written p99', 'us', Number(share[2]), 0,
        `a fixed target; median ${share[1]} us; max ${share[3]} us over ${share[4]} frames`, { factor: 0, offset: 100, text: '<= 100 us' });
    }
    row(`touch to slider callback (page+panel+deckgate) median ${label}`, 'ms', e2e.median / 1e3, floor.median / 1e3, e2eIs);
    row(`touch to slider callback (page+panel+deckgate) p99 ${label}`, 'ms', e2e.p99 / 1e3, floor.p99 / 1e3, e2eIs,
      { factor: 1, offset: 1, text: '<= slider p99 + 1 ms' });
    row(`touch to slider callback (page+panel+deckgate) max ${label}`, 'ms', e2e.max / 1e3, floor.max / 1e3, e2eIs);
    // The browser's own share before the page sees the touch, as headless
    // Chromium injects it: from its input stamp, and from the DevTools call.
    const injectedIs = 'slider block write to callback; includes the headless browser\'s input delivery';
    row('touch to slider callback from the browser\'s input stamp median', 'ms', idle.fromEvent.median / 1e3, floor.median / 1e3, injectedIs);
    row('touch to slider callback from the browser\'s input stamp p99', 'ms', idle.fromEvent.p99 / 1e3, floor.p99 / 1e3, injectedIs);
    row('touch to slider callback from the DevTools dispatch median', 'ms', idle.fromDevTools.median / 1e3, floor.median / 1e3, injectedIs);
    row('touch to slider callback from the DevTools dispatch p99', 'ms', idle.fromDevTools.p99 / 1e3, floor.p99 / 1e3, injectedIs);
    keyRow(label, idleKeys, floor);
    const cpuTarget = (limit) => ({ factor: 0, offset: limit, text: `< ${limit} % of a core` });
    row('panel CPU idle (no page connected)', '%', idleAlone, 0, 'a fixed target', cpuTarget(0.5));
    row('panel CPU idle (page connected and untouched: its heartbeats only)', '%', idleWithPage, 0, 'a fixed target', cpuTarget(0.25));
    row('panel context switches idle (page connected and untouched)', '/s', idleSwitches, 0,
      'every thread; each heartbeat and its echo cost several calls to Wine\'s server');
    row(`panel CPU continuous slide (${SLIDE_EVENTS_PER_SECOND} pointer events/s)`, '%', sliding, 0, 'a fixed target', cpuTarget(3));

    // Under load, with a panel of its own.
    const { threads, result: [loadedTouch, loadedKeys] } = await withOwnPanel(browser, (c) => loadedRun(host, c));
    loadedRows(label, idle, loadedTouch, idleKeys, loadedKeys, threads);

    for (const folder of MODE_FOLDERS) {
      await host.stop();
      host = await startTouchHost(folder);
      await modeRun(browser, host, TOUCHES / 2);
    }
  } finally {
    await browser.close();
    await panel.stop();
    await host.stop();
  }
}

// The clock and CPU helpers serve the lossy-network bench too.
module.exports = { nowNs, summary, clockOffset, hostToLocalNs, cpuNs, winePid };
if (require.main === module) main().catch((error) => { console.error(error); process.exit(1); });
