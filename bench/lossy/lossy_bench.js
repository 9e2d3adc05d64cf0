// The panel on a lossy network: a real Chromium page, kestrova-panel and a
// stand-in game (deckgate in panel_touch_host) in one network namespace, the
// panel on a veth address (KESTROVA_LOSSY_ADDRESS; Chromium gathers no ICE
// candidate on loopback alone), with every packet to the panel's ports, TCP
// and UDP, dropped at its input hook by nftables, so the browser's TCP really
// retransmits and the channel really loses. Both paths side by side: the
// page on its WebSocket alone ("connection": a page without WebRTC), and
// on its direct channel ("direct"). Run it inside scripts/lossy-bench.sh's
// namespace.
//
// Isolated taps (press, hold 40 ms, release, pause 150 ms), each on the next
// cell, stamped on one clock from the DevTools dispatch to deckgate's slider
// callback; then stalls (every page packet dropped for a while) in the middle
// of a run of taps, begun between two taps and during a hold. Prints CSV rows:
//   condition,taps,press p50,press p99,press max,release p50,release p99,release max,
//   held too long p99,presses never seen,disconnects,network back to input p50,... max,
//   stall taps played,stall taps dropped,stall taps played after the return max,
//   held note on after the stall began max,fallbacks
// and the cost of the page's repeats as "cost,WHAT,VALUE,UNIT".
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/panel/harness');
const { summary, clockOffset, hostToLocalNs, nowNs, cpuNs, winePid } = require('../panel/panel_bench');

const TAPS = Number(process.env.KESTROVA_LOSSY_TAPS || 300);
const ADDRESS = process.env.KESTROVA_LOSSY_ADDRESS || '127.0.0.1';
const listed = (text) => text.split(',').filter((item) => item !== '');
const PATHS = listed(process.env.KESTROVA_LOSSY_PATHS ?? 'connection,direct');
const LOSS_PERCENT = listed(process.env.KESTROVA_LOSSY_RATES ?? '0,0.5,2,5').map(Number);
// Stall seconds and tries: "0.2:8,1.0:16,1.5:8".
const STALLS = listed(process.env.KESTROVA_LOSSY_STALLS ?? '0.2:8,1.0:8,1.5:8,3.0:4').map((item) => {
  const [seconds, tries] = item.split(':').map(Number);
  return { seconds, tries };
});
const HOLD_MS = 40;
const PAUSE_MS = 150;
// A press or release not seen this long after it was made is taken as never seen.
const SEEN_WITHIN_MS = 6000;
const COST_SECONDS = Number(process.env.KESTROVA_LOSSY_COST_SECONDS || 10);
// Set: each row's twelve slowest presses and releases go to standard error,
// to tell a lost state (a send interval) from the browser's own hiccups.
const SHOW_TAILS = Boolean(process.env.KESTROVA_LOSSY_TAILS);
// After a run, for what the network held back to arrive.
const SETTLE_MS = 2000;

const TABLE = 'kestrova_lossy';
function nft(script) {
  execFileSync('nft', ['-f', '-'], { input: script });
}
// Every packet to the panel's ports (its TCP port and, on the direct path,
// its channel's UDP port) on its address.
function dropPagePackets(ports, perMille) {
  const match = `ip daddr ${ADDRESS} th dport { ${ports.join(', ')} }`;
  nft(`flush chain inet ${TABLE} input\n` +
    (perMille >= 1000 ? `add rule inet ${TABLE} input ${match} drop\n`
      : perMille > 0 ? `add rule inet ${TABLE} input ${match} numgen random mod 1000 < ${perMille} drop\n` : ''));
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
async function tapRun(controller, count, during = async () => {}, whileHeld = () => {}) {
  const taps = [];
  for (let i = 0; i < count; i++) {
    await during(i);
    const cell = i % 32;
    const { x, y } = controller.centres[cell];
    const down = nowNs();
    await controller.touch.down(1, x, y);
    await h.sleep(HOLD_MS / 2);
    whileHeld(i);
    await h.sleep(HOLD_MS / 2);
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
  if (SHOW_TAILS && taps.length > 1) {
    const slowest = (list) => list.slice().sort((a, b) => b - a).slice(0, 12).map((ms) => ms.toFixed(1)).join(' ');
    console.error(`slowest presses ${slowest(press)}; releases ${slowest(release)}`);
  }
  return { press: summary(press), release: summary(release), heldLonger: summary(heldLonger), lost, count: taps.length };
}

const connections = (panel) => (panel.output.match(/controller connected from/g) || []).length;
const fallbacks = (panel) => (panel.output.match(/direct channel ended/g) || []).length;
const fixed = (value) => (Number.isFinite(value) ? value.toFixed(1) : '-');
function printRow(condition, judged, disconnects, backToInput, stall) {
  const { press, release, heldLonger } = judged;
  console.log([condition, judged.count, fixed(press.median), fixed(press.p99), fixed(press.max),
    fixed(release.median), fixed(release.p99), fixed(release.max), fixed(heldLonger.p99), judged.lost, disconnects,
    backToInput ? fixed(backToInput.median) : '-', backToInput ? fixed(backToInput.max) : '-',
    stall ? stall.played : '-', stall ? stall.dropped : '-', stall ? fixed(stall.lateMax) : '-',
    stall ? fixed(stall.heldOnMax) : '-', stall ? stall.fallbacks : '-'].join(','));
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
    dropPagePackets(controller.ports, Math.round(percent * 10));
    const connected = connections(panel), fellBack = fallbacks(panel);
    const { result: taps, edges } = await measured(host, () => tapRun(controller, TAPS));
    dropPagePackets(controller.ports, 0);
    printRow(`${controller.path}: ${percent} % of page packets lost`, judge(taps, edges), connections(panel) - connected,
      null, { played: '-', dropped: '-', lateMax: NaN, heldOnMax: NaN, fallbacks: fallbacks(panel) - fellBack });
  }
}

// A stall starts before the fifth tap of a try ("between taps") or halfway
// through its hold ("mid-hold") and lasts `seconds`; the taps go on through
// it, and one starts right when the network is back. "Back to input": from
// the network's return to the first press the game sees of a tap made after
// it. Taps made during the stall are played (the latest after the return is
// shown) or dropped; a note held when the stall begins stays on for a while.
async function stallRows(host, panel, controller) {
  for (const { seconds, tries } of STALLS) {
    for (const midHold of [false, true]) {
      const allTaps = [], backToInput = [], heldOn = [], lateAfterReturn = [];
      let disconnects = 0, edgesAll = [], played = 0, dropped = 0;
      const fellBack = fallbacks(panel);
      for (let attempt = 0; attempt < tries; attempt++) {
        const connected = connections(panel);
        let stallStart = 0, stallEnd = 0, returned = 0;
        const startStall = () => {
          dropPagePackets(controller.ports, 1000);
          stallStart = nowNs();
          stallEnd = stallStart + seconds * 1e9;
        };
        const tapsPerTry = 5 + Math.ceil((seconds * 1000 + 3000) / (HOLD_MS + PAUSE_MS));
        const { result: taps, edges } = await measured(host, () => tapRun(controller, tapsPerTry, async (i) => {
          if (i === 4 && !midHold) startStall();
          else if (stallEnd && !returned && nowNs() + (HOLD_MS + PAUSE_MS) * 1e6 > stallEnd) {
            await h.sleep(Math.max(0, (stallEnd - nowNs()) / 1e6));
            dropPagePackets(controller.ports, 0);
            returned = nowNs();
          }
        }, (i) => { if (i === 4 && midHold) startStall(); }));
        allTaps.push(...taps);
        edgesAll = edgesAll.length ? edgesAll.map((list, cell) => list.concat(edges[cell])) : edges;
        for (const tap of taps.filter((made) => made.down >= returned)) {
          const seen = judge([tap], edges).press;
          if (seen.count === 1) {
            backToInput.push((tap.down - returned) / 1e6 + seen.median);
            break;
          }
        }
        for (const tap of taps.filter((made) => made.down > stallStart && made.down < returned)) {
          const on = edges[tap.cell].find((edge) => edge.on && edge.at >= tap.down - 2e6 &&
            edge.at < tap.down + SEEN_WITHIN_MS * 1e6);
          if (on) { played++; lateAfterReturn.push(Math.max(0, (on.at - returned) / 1e6)); } else dropped++;
        }
        if (midHold) {
          const held = taps[4];
          const off = edges[held.cell].find((edge) => !edge.on && edge.at > held.down);
          if (off) heldOn.push((off.at - stallStart) / 1e6);
        }
        disconnects += connections(panel) - connected;
        // A page that lost its connection is given time to be back before the next try.
        await controller.page.waitForFunction(() => document.getElementById('status').classList.contains('connected'),
          null, { timeout: 20000 }).catch(() => {});
      }
      for (const list of edgesAll) list.sort((a, b) => a.at - b.at);
      const lateMax = lateAfterReturn.length ? Math.max(...lateAfterReturn) : NaN;
      const heldOnMax = heldOn.length ? Math.max(...heldOn) : NaN;
      printRow(`${controller.path}: stall ${seconds.toFixed(1)} s ${midHold ? 'mid-hold' : 'between taps'} x ${tries}`,
        judge(allTaps, edgesAll), disconnects, summary(backToInput),
        { played, dropped, lateMax, heldOnMax, fallbacks: fallbacks(panel) - fellBack });
    }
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
  for (const [what, hand] of [['nothing held', noHand], ['a finger held still', oneFingerStill],
    ['ten fingers sliding', tenFingersSliding]]) {
    const { start, keepGoing, lift } = hand(controller);
    await start();
    await h.sleep(500);
    const framesBefore = await controller.page.evaluate(() => window.benchFramesSent);
    const panelBefore = cpuNs(panelPid), browserBefore = cpuOf(browserPids), wallBefore = nowNs();
    const end = Date.now() + COST_SECONDS * 1000;
    while (Date.now() < end) await keepGoing();
    const wall = nowNs() - wallBefore;
    const frames = (await controller.page.evaluate(() => window.benchFramesSent)) - framesBefore;
    const label = `${what} (${controller.path})`;
    console.log(`cost,page frames sent with ${label},${(frames / (wall / 1e9)).toFixed(1)},frames/s`);
    console.log(`cost,panel CPU with ${label},${((100 * (cpuNs(panelPid) - panelBefore)) / wall).toFixed(2)},% of a core`);
    console.log(`cost,browser CPU with ${label},${((100 * spent(browserBefore, cpuOf(browserPids))) / wall).toFixed(2)},% of a core`);
    await lift();
  }
}

// What the hand does while the cost is measured: `start`, then `keepGoing`
// until the time is up, then `lift`.
function noHand() {
  return { start: async () => {}, keepGoing: () => h.sleep(100), lift: async () => {} };
}
function oneFingerStill(controller) {
  const { x, y } = controller.centres[16];
  return { start: () => controller.touch.down(1, x, y), keepGoing: () => h.sleep(100), lift: () => controller.touch.up(1) };
}
// Ten fingers on ten columns of the slider's top row, sliding together three
// columns one way and back, a quarter column per move, a move every 16 ms
// (a 60 Hz touch screen): each finger enters a new cell every fourth move.
function tenFingersSliding(controller) {
  const columns = [...new Set(controller.centres.map(({ x }) => x))].sort((a, b) => a - b);
  const width = columns[1] - columns[0];
  const spacing = Math.max(1, Math.floor((columns.length - 4) / 10));
  const y = Math.min(...controller.centres.map((centre) => centre.y));
  const fingers = Array.from({ length: 10 }, (_, k) => ({ id: k + 1, x: columns[k * spacing] }));
  let step = 0;
  const at = (finger) => {
    const phase = step % 24;  // 12 quarter columns out, 12 back
    return { x: finger.x + (width / 4) * (phase < 12 ? phase : 24 - phase), y };
  };
  return {
    start: async () => { for (const finger of fingers) await controller.touch.down(finger.id, finger.x, y); },
    keepGoing: async () => {
      step++;
      await controller.touch.moveAll(fingers.map((finger) => [finger.id, at(finger)]));
      await h.sleep(16);
    },
    lift: async () => { for (const finger of fingers) await controller.touch.up(finger.id); },
  };
}

// The page on one path: "connection" is a page without WebRTC, which its
// WebSocket alone serves; "direct" waits for its channel to open and learns
// the channel's UDP port from the answer.
async function openOnPath(browser, panel, path) {
  const controller = await h.openController(browser, panel.url, {
    initScript: (withoutChannel) => {
      window.benchFramesSent = 0;
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function counted(data) { window.benchFramesSent++; return send.call(this, data); };
      if (withoutChannel) { delete window.RTCPeerConnection; return; }
      const channelSend = RTCDataChannel.prototype.send;
      RTCDataChannel.prototype.send = function counted(data) { window.benchFramesSent++; return channelSend.call(this, data); };
      const answer = RTCPeerConnection.prototype.setRemoteDescription;
      RTCPeerConnection.prototype.setRemoteDescription = function noted(description) {
        const found = /a=candidate:\S+ \d+ udp \d+ \S+ (\d+) typ host/.exec(description.sdp || '');
        if (found) window.benchChannelPort = Number(found[1]);
        return answer.call(this, description);
      };
    },
    initArgument: path === 'connection',
  });
  controller.path = path;
  controller.ports = [panel.port];
  if (path === 'direct') {
    await controller.page.waitForFunction(() => document.getElementById('path').dataset.path === 'direct',
      null, { timeout: 20000 });
    controller.ports.push(await controller.page.evaluate(() => window.benchChannelPort));
  }
  controller.centres = [];
  for (let cell = 0; cell < 32; cell++) controller.centres.push(await h.cellCentre(controller.page, cell));
  return controller;
}

async function startPanelAt(address) {
  const panel = new h.WineProgram(path.join(h.X64_BIN, 'kestrova-panel.exe'), ['--port', '0', '--bind', address]);
  const found = await panel.waitFor(/(http:\/\/[0-9.]+:(\d+)\/\?code=[a-z0-9]+)/);
  await panel.waitFor(/ready\n/);
  panel.url = found[1];
  panel.port = Number(found[2]);
  return panel;
}

async function main() {
  const folder = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'kestrova-lossy-'));
  const host = new h.WineProgram(path.join(h.X86_BIN, 'panel_touch_host.exe'), [], { cwd: folder });
  let panel, browser;
  try {
    await host.waitFor(/ready\n/);
    panel = await startPanelAt(ADDRESS);
    browser = await h.launchBrowser();
    setUpRules();
    for (const pathName of PATHS) {
      const controller = await openOnPath(browser, panel, pathName);
      if (!process.env.KESTROVA_LOSSY_NO_COST) await costRows(panel, controller);
      await lossRows(host, panel, controller);
      await stallRows(host, panel, controller);
      await controller.context.close();
      await panel.waitFor(/left/);
    }
  } finally {
    removeRules();
    if (browser) await browser.close();
    if (panel) await panel.stop();
    await host.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
