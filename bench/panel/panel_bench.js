// The panel's benchmark rows: touches that the real browser dispatches at
// random moments, from the DevTools call to deckgate's slider callback in a
// stand-in host, beside the slider's own block-to-callback latency measured
// in the same run; the panel's own share (frame in to block written); and
// its CPU while idle and under a continuous slide. Prints CSV rows in the
// benchmark table's columns: figure,unit,value,floor,ratio,target,result,floor_is.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/panel/harness');

const TOUCHES = Number(process.env.KESTROVA_PANEL_BENCH_TOUCHES || 600);
const CPU_SECONDS = Number(process.env.KESTROVA_PANEL_BENCH_CPU_SECONDS || 10);
const SLIDE_EVENTS_PER_SECOND = 120;

const nowNs = () => Number(process.hrtime.bigint());
const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const rank = (q) => sorted[Math.min(sorted.length, Math.max(1, Math.ceil(q * sorted.length))) - 1];
  return { median: rank(0.5), p99: rank(0.99), max: sorted[sorted.length - 1], count: sorted.length };
};
const format = (value) => Number(value.toPrecision(4)).toString();
// The same rule as the C++ benchmarks' rows: a target is value <= factor * floor + offset.
function row(figure, unit, value, floor, floorIs, target) {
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
async function cpuPercent(pid, seconds, during = async () => h.sleep(seconds * 1000)) {
  const cpuBefore = cpuNs(pid), wallBefore = nowNs();
  await during();
  return (100 * (cpuNs(pid) - cpuBefore)) / (nowNs() - wallBefore);
}

// The host's counter against this program's clock: the offset from the
// exchange with the shortest round trip, whose error is at most half of it.
async function clockOffset(host) {
  let best = { rtt: Infinity, offset: 0 };
  for (let i = 0; i < 60; i++) {
    const sent = nowNs();
    host.child.stdin.write('sync\n');
    const found = await host.waitFor(/sync (\d+)\n/);
    const received = nowNs();
    if (received - sent < best.rtt) best = { rtt: received - sent, offset: Number(found[1]) - (sent + received) / 2 };
  }
  return best;
}

async function main() {
  const host = new h.WineProgram(path.join(h.X86_BIN, 'panel_touch_host.exe'), [], { cwd: process.cwd() });
  await host.waitFor(/ready\n/);
  const panel = await h.startPanel();
  const panelPid = winePid('kestrova-panel.exe');
  const browser = await h.launchBrowser();
  try {
    const idleAlone = await cpuPercent(panelPid, CPU_SECONDS);
    // The moment each touch reaches the page's code, on the page's clock
    // (wall time: the origin's wall clock plus its monotonic clock).
    const { page, touch } = await h.openController(browser, panel.url, {
      initScript: () => {
        window.benchDowns = [];
        window.addEventListener('pointerdown', (event) => {
          window.benchDowns.push([performance.timeOrigin + performance.now(), performance.timeOrigin + event.timeStamp]);
        }, { capture: true });
      },
    });
    await h.sleep(1000);
    const idleWithPage = await cpuPercent(panelPid, CPU_SECONDS);

    // Touches at random cells and moments, each lifted before the next.
    const centres = [];
    for (let cell = 0; cell < 32; cell++) centres.push(await h.cellCentre(page, cell));
    const before = await clockOffset(host);
    const latenciesUs = [], arrivalsNs = [];
    let missed = 0;
    for (let i = 0; i < TOUCHES; i++) {
      await h.sleep(5 + Math.random() * 25);
      const cell = Math.floor(Math.random() * 32);
      const t0 = nowNs();
      await touch.down(1, centres[cell].x, centres[cell].y);
      try {
        const found = await host.waitFor(/touch (\d+)[ \d]*\n/, 2000);
        arrivalsNs.push(Number(found[1]) - before.offset);
        latenciesUs.push((arrivalsNs[arrivalsNs.length - 1] - t0) / 1e3);
      } catch (e) {
        missed++;
        arrivalsNs.push(NaN);
      }
      await h.sleep(3 + Math.random() * 10);
      await touch.up(1);
      await host.waitFor(/release \d+\n/, 2000).catch(() => {});
    }
    const after = await clockOffset(host);
    // This program's wall clock against its monotonic one, to read the page's stamps.
    const wallMinusMonotonicNs = (performance.timeOrigin + performance.now()) * 1e6 - nowNs();
    const downs = await page.evaluate(() => window.benchDowns);
    const fromPageUs = [], fromEventUs = [];
    downs.forEach(([handlerMs, eventMs], i) => {
      if (Number.isNaN(arrivalsNs[i])) return;
      fromPageUs.push((arrivalsNs[i] - (handlerMs * 1e6 - wallMinusMonotonicNs)) / 1e3);
      fromEventUs.push((arrivalsNs[i] - (eventMs * 1e6 - wallMinusMonotonicNs)) / 1e3);
    });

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

    host.child.stdin.write(`floor ${TOUCHES}\n`);
    const floor = await host.waitFor(/floor ([\d.]+) ([\d.]+) ([\d.]+) (\d+)\n/, 120000);
    const [floorMedian, floorP99, floorMax] = floor.slice(1, 4).map(Number);

    await browser.close();
    await panel.stop();
    const share = panel.output.match(/frame in to block written: median ([\d.]+) us, p99 ([\d.]+) us, max ([\d.]+) us over (\d+)/);

    const fromDevTools = summary(latenciesUs);
    const e2e = summary(fromPageUs);
    const fromEvent = summary(fromEventUs);
    const clockError = Math.max(before.rtt, after.rtt) / 2e3;
    const e2eIs = `slider block write to callback (same run); ${e2e.count} touches; ${missed} lost; clock error <= ${(clockError + 100).toFixed(0)} us`;
    if (share) {
      row('panel share: frame in to block written p99', 'us', Number(share[2]), 0,
        `a fixed target; median ${share[1]} us; max ${share[3]} us over ${share[4]} frames`, { factor: 0, offset: 100, text: '<= 100 us' });
    }
    row('touch to slider callback (page+panel+deckgate) median', 'ms', e2e.median / 1e3, floorMedian / 1e3, e2eIs);
    row('touch to slider callback (page+panel+deckgate) p99', 'ms', e2e.p99 / 1e3, floorP99 / 1e3, e2eIs,
      { factor: 1, offset: 1, text: '<= slider p99 + 1 ms' });
    row('touch to slider callback (page+panel+deckgate) max', 'ms', e2e.max / 1e3, floorMax / 1e3, e2eIs);
    // The browser's own share before the page sees the touch, as headless
    // Chromium injects it: from its input stamp, and from the DevTools call.
    const injectedIs = 'slider block write to callback; includes the headless browser\'s input delivery';
    row('touch to slider callback from the browser\'s input stamp median', 'ms', fromEvent.median / 1e3, floorMedian / 1e3, injectedIs);
    row('touch to slider callback from the browser\'s input stamp p99', 'ms', fromEvent.p99 / 1e3, floorP99 / 1e3, injectedIs);
    row('touch to slider callback from the DevTools dispatch median', 'ms', fromDevTools.median / 1e3, floorMedian / 1e3, injectedIs);
    row('touch to slider callback from the DevTools dispatch p99', 'ms', fromDevTools.p99 / 1e3, floorP99 / 1e3, injectedIs);
    const cpuTarget = (limit) => ({ factor: 0, offset: limit, text: `< ${limit} % of a core` });
    row('panel CPU idle (no page connected)', '%', idleAlone, 0, 'a fixed target', cpuTarget(0.5));
    row('panel CPU idle (page connected: heartbeats and LED tick)', '%', idleWithPage, 0, 'a fixed target', cpuTarget(0.5));
    row(`panel CPU continuous slide (${SLIDE_EVENTS_PER_SECOND} pointer events/s)`, '%', sliding, 0, 'a fixed target', cpuTarget(3));
  } finally {
    await browser.close();
    await panel.stop();
    await host.stop();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
