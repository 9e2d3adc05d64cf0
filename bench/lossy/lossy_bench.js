// The panel on a lossy network: a real Chromium page, kestrova-panel and a
// stand-in game (deckgate in panel_touch_host) on one loopback, with the
// page's packets dropped at the panel's input hook by nftables, so the
// browser's TCP really retransmits. Run it inside a network namespace of its
// own (scripts/lossy-bench.sh makes one): the rules it sets apply to every
// packet of that namespace's loopback.
//
// Isolated taps (press, hold 40 ms, release, pause 150 ms), each on the next
// cell, stamped on one clock from the DevTools dispatch to deckgate's slider
// callback; then stalls (every page packet dropped for a while) in the middle
// of a run of taps. Prints CSV rows:
//   condition,taps,press p50,press p99,press max,release p50,release p99,release max,
//   held too long p99,presses never seen,disconnects,network back to input p50,... max
// and the cost of the page's repeats as "cost,WHAT,VALUE,UNIT".
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/panel/harness');
const { summary, clockOffset, hostToLocalNs, nowNs, cpuNs, winePid } = require('../panel/panel_bench');

const TAPS = Number(process.env.KESTROVA_LOSSY_TAPS || 300);
const listed = (text) => text.split(',').filter((item) => item !== '');
const LOSS_PERCENT = listed(process.env.KESTROVA_LOSSY_RATES ?? '0,0.5,2,5').map(Number);
// Stall seconds and tries: "0.2:8,1.0:16,1.5:8".
const STALLS = listed(process.env.KESTROVA_LOSSY_STALLS ?? '0.2:8,1.0:16,1.5:8').map((item) => {
  const [seconds, tries] = item.split(':').map(Number);
  return { seconds, tries };
});
const HOLD_MS = 40;
const PAUSE_MS = 150;
// A press or release not seen this long after it was made is taken as never seen.
const SEEN_WITHIN_MS = 6000;
const COST_SECONDS = Number(process.env.KESTROVA_LOSSY_COST_SECONDS || 10);
// After a run, for what the network held back to arrive.
const SETTLE_MS = 2000;

const TABLE = 'kestrova_lossy';
function nft(script) {
  execFileSync('nft', ['-f', '-'], { input: script });
}
function dropPagePackets(port, perMille) {
  nft(`flush chain inet ${TABLE} input\n` +
    (perMille >= 1000 ? `add rule inet ${TABLE} input tcp dport ${port} drop\n`
      : perMille > 0 ? `add rule inet ${TABLE} input tcp dport ${port} numgen random mod 1000 < ${perMille} drop\n` : ''));
}
function setUpRules() {
  nft(`table inet ${TABLE} {\n chain input { type filter hook input priority 0; policy accept; }\n}\n`);
}
function removeRules() {
  try { nft(`delete table inet ${TABLE}\n`); } catch (e) { /* never made */ }
}

// Slider changes the host reported, as on/off edges per cell on this clock.
function cellEdges(output, before, after) {
  const edges = Array.from({ length: 32 }, () => []);
  let pressed = new Set();
  for (const line of output.split('\n')) {
    const found = line.match(/^(touch|release) (\d+)((?: \d+)*)$/);
    if (!found) continue;
    const at = hostToLocalNs(Number(found[2]), before, after);
    const now = new Set(found[1] === 'touch' ? found[3].trim().split(' ').map(Number) : []);
    for (let cell = 0; cell < 32; cell++) {
      if (now.has(cell) !== pressed.has(cell)) edges[cell].push({ on: now.has(cell), at });
    }
    pressed = now;
  }
  return edges;
}

// Taps on cells 0, 1, 2 ..., until `count` are made or `until()` says stop;
// `during(i)` runs before tap i (a stall starts there).
async function tapRun(controller, count, during = async () => {}) {
  const taps = [];
  for (let i = 0; i < count; i++) {
    await during(i);
    const cell = i % 32;
    const { x, y } = controller.centres[cell];
    const down = nowNs();
    await controller.touch.down(1, x, y);
    await h.sleep(HOLD_MS);
    const up = nowNs();
    await controller.touch.up(1);
    taps.push({ cell, down, up });
    await h.sleep(PAUSE_MS);
  }
  return taps;
}

// Each tap against the host's edges of its cell: press and release delay, how
// much longer the game held the note than the finger did, and lost presses.
function judge(taps, edges) {
  const press = [], release = [], heldLonger = [];
  let lost = 0;
  const used = edges.map(() => 0);
  for (const tap of taps) {
    const cellEdgesOf = edges[tap.cell];
    let k = used[tap.cell];
    while (k < cellEdgesOf.length && (!cellEdgesOf[k].on || cellEdgesOf[k].at < tap.down - 2e6)) k++;
    if (k >= cellEdgesOf.length || cellEdgesOf[k].at > tap.down + SEEN_WITHIN_MS * 1e6) { lost++; continue; }
    const on = cellEdgesOf[k];
    const off = cellEdgesOf[k + 1];
    used[tap.cell] = k + 2;
    press.push((on.at - tap.down) / 1e6);
    if (!off || off.on) continue;
    release.push((off.at - tap.up) / 1e6);
    heldLonger.push((off.at - on.at - (tap.up - tap.down)) / 1e6);
  }
  return { press: summary(press), release: summary(release), heldLonger: summary(heldLonger), lost, count: taps.length };
}

const connections = (panel) => (panel.output.match(/controller connected from/g) || []).length;
const fixed = (value) => (Number.isFinite(value) ? value.toFixed(1) : '-');
function printRow(condition, judged, disconnects, backToInput) {
  const { press, release, heldLonger } = judged;
  console.log([condition, judged.count, fixed(press.median), fixed(press.p99), fixed(press.max),
    fixed(release.median), fixed(release.p99), fixed(release.max), fixed(heldLonger.p99), judged.lost, disconnects,
    backToInput ? fixed(backToInput.median) : '-', backToInput ? fixed(backToInput.max) : '-'].join(','));
}

async function measured(host, run) {
  const outputFrom = host.output.length;
  const before = await clockOffset(host);
  const result = await run();
  await h.sleep(SETTLE_MS);
  const after = await clockOffset(host);
  return { result, edges: cellEdges(host.output.slice(outputFrom), before, after) };
}

async function lossRows(host, panel, controller) {
  for (const percent of LOSS_PERCENT) {
    dropPagePackets(panel.port, Math.round(percent * 10));
    const connected = connections(panel);
    const { result: taps, edges } = await measured(host, () => tapRun(controller, TAPS));
    dropPagePackets(panel.port, 0);
    printRow(`${percent} % of page packets lost`, judge(taps, edges), connections(panel) - connected);
  }
}

// A stall starts before the fifth tap of a try and lasts `seconds`; the taps
// go on through it, and one starts right when the network is back. "Back to
// input": from the network's return to the first press the game sees of a tap
// made after it.
async function stallRows(host, panel, controller) {
  for (const { seconds, tries } of STALLS) {
    const allTaps = [], backToInput = [];
    let disconnects = 0, edgesAll = [];
    for (let attempt = 0; attempt < tries; attempt++) {
      const connected = connections(panel);
      let stallEnd = 0, returned = 0;
      const tapsPerTry = 5 + Math.ceil((seconds * 1000 + 3000) / (HOLD_MS + PAUSE_MS));
      const { result: taps, edges } = await measured(host, () => tapRun(controller, tapsPerTry, async (i) => {
        if (i === 4) {
          dropPagePackets(panel.port, 1000);
          stallEnd = nowNs() + seconds * 1e9;
        } else if (stallEnd && !returned && nowNs() + (HOLD_MS + PAUSE_MS) * 1e6 > stallEnd) {
          await h.sleep(Math.max(0, (stallEnd - nowNs()) / 1e6));
          dropPagePackets(panel.port, 0);
          returned = nowNs();
        }
      }));
      // Taps made during the stall are played late or lost; judged like the rest.
      allTaps.push(...taps);
      edgesAll = edgesAll.length ? edgesAll.map((list, cell) => list.concat(edges[cell])) : edges;
      for (const tap of taps.filter((made) => made.down >= returned)) {
        const seen = judge([tap], edges).press;
        if (seen.count === 1) {
          backToInput.push((tap.down - returned) / 1e6 + seen.median);
          break;
        }
      }
      disconnects += connections(panel) - connected;
      // A page that lost its connection is given time to be back before the next try.
      await controller.page.waitForFunction(() => document.getElementById('status').classList.contains('connected'),
        null, { timeout: 20000 }).catch(() => {});
    }
    // Edges of every try, in order per cell, against every tap.
    for (const list of edgesAll) list.sort((a, b) => a.at - b.at);
    printRow(`stall ${seconds.toFixed(1)} s x ${tries}`, judge(allTaps, edgesAll), disconnects, summary(backToInput));
  }
}

// What the repeats cost: frames a second the page sends and CPU of the panel
// and of the browser, with a finger held still and with nothing held.
async function costRows(panel, controller) {
  const panelPid = winePid('kestrova-panel.exe');
  // This run's browser: the Chromium processes in this network namespace.
  const ownNamespace = fs.readlinkSync('/proc/self/ns/net');
  const browserPids = fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((entry) => {
    try {
      return fs.readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith('chrom') &&
        fs.readlinkSync(`/proc/${entry}/ns/net`) === ownNamespace;
    } catch (e) { return false; }
  }).map(Number);
  // CPU time per browser process; one that ended meanwhile is left out.
  const cpuOf = (pids) => new Map(pids.flatMap((pid) => { try { return [[pid, cpuNs(pid)]]; } catch (e) { return []; } }));
  const spent = (before, after) => [...after].reduce((total, [pid, ns]) => total + (before.has(pid) ? ns - before.get(pid) : 0), 0);
  for (const held of [false, true]) {
    const { x, y } = controller.centres[16];
    if (held) await controller.touch.down(1, x, y);
    await h.sleep(500);
    const framesBefore = await controller.page.evaluate(() => window.benchFramesSent);
    const panelBefore = cpuNs(panelPid), browserBefore = cpuOf(browserPids), wallBefore = nowNs();
    await h.sleep(COST_SECONDS * 1000);
    const wall = nowNs() - wallBefore;
    const frames = (await controller.page.evaluate(() => window.benchFramesSent)) - framesBefore;
    const label = held ? 'a finger held still' : 'nothing held';
    console.log(`cost,page frames sent with ${label},${(frames / (wall / 1e9)).toFixed(1)},frames/s`);
    console.log(`cost,panel CPU with ${label},${((100 * (cpuNs(panelPid) - panelBefore)) / wall).toFixed(2)},% of a core`);
    console.log(`cost,browser CPU with ${label},${((100 * spent(browserBefore, cpuOf(browserPids))) / wall).toFixed(2)},% of a core`);
    if (held) await controller.touch.up(1);
  }
}

async function main() {
  const folder = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'kestrova-lossy-'));
  const host = new h.WineProgram(path.join(h.X86_BIN, 'panel_touch_host.exe'), [], { cwd: folder });
  let panel, browser;
  try {
    await host.waitFor(/ready\n/);
    panel = await h.startPanel();
    browser = await h.launchBrowser();
    const controller = await h.openController(browser, panel.url, {
      initScript: () => {
        window.benchFramesSent = 0;
        const send = WebSocket.prototype.send;
        WebSocket.prototype.send = function counted(data) { window.benchFramesSent++; return send.call(this, data); };
      },
    });
    controller.centres = [];
    for (let cell = 0; cell < 32; cell++) controller.centres.push(await h.cellCentre(controller.page, cell));
    setUpRules();
    if (!process.env.KESTROVA_LOSSY_NO_COST) await costRows(panel, controller);
    await lossRows(host, panel, controller);
    await stallRows(host, panel, controller);
  } finally {
    removeRules();
    if (browser) await browser.close();
    if (panel) await panel.stop();
    await host.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
