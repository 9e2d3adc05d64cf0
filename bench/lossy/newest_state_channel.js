// For comparison with the panel's WebSocket: the same taps over an
// unreliable, unordered WebRTC data channel (ordered: false, maxRetransmits:
// 0) that carries the newest state every 8 ms and at once on each change, the
// receiver keeping only states newer than the last it took. Both ends are one
// Chromium page on the namespace's loopback (no panel, no game: the channel
// alone), with nftables dropping the channel's UDP packets as the lossy bench
// drops the page's TCP packets. Run inside scripts/lossy-bench.sh's namespace.
// Chromium offers loopback candidates only with a flag, and only to a page
// that was granted a microphone (here a fake one): switches for this rig,
// never for the panel's page.
// Prints rows in lossy_bench.js's columns, the condition marked "channel".
'use strict';
const { execFileSync } = require('node:child_process');
const http = require('node:http');
const h = require('../../tests/panel/harness');
const { summary } = require('../panel/panel_bench');

const TAPS = Number(process.env.KESTROVA_LOSSY_TAPS || 300);
const RATES = (process.env.KESTROVA_CHANNEL_RATES || '0,2,5').split(',').map(Number);
const STALLS = (process.env.KESTROVA_CHANNEL_STALLS || '1.0:8,1.5:8').split(',').map((item) => {
  const [seconds, tries] = item.split(':').map(Number);
  return { seconds, tries };
});
const TABLE = 'kestrova_channel';

function nft(script) {
  execFileSync('nft', ['-f', '-'], { input: script });
}
function dropUdp(perMille) {
  nft(`flush chain inet ${TABLE} input\n` +
    (perMille >= 1000 ? `add rule inet ${TABLE} input meta l4proto udp drop\n`
      : perMille > 0 ? `add rule inet ${TABLE} input meta l4proto udp numgen random mod 1000 < ${perMille} drop\n` : ''));
}

// In the page: two peer connections joined on the loopback, and a tap player
// whose presses and releases are stamped at both ends on the page's clock.
function setUpChannel() {
  return new Promise((resolve, reject) => {
    const sender = new RTCPeerConnection(), receiver = new RTCPeerConnection();
    sender.onicecandidate = (event) => event.candidate && receiver.addIceCandidate(event.candidate);
    receiver.onicecandidate = (event) => event.candidate && sender.addIceCandidate(event.candidate);
    const channel = sender.createDataChannel('state', { ordered: false, maxRetransmits: 0 });
    channel.binaryType = 'arraybuffer';
    const bench = { arrivals: [], newest: -1, states: 0, channel, sender, receiver, disconnects: 0 };
    receiver.ondatachannel = (event) => {
      event.channel.binaryType = 'arraybuffer';
      event.channel.onmessage = (message) => {
        const view = new DataView(message.data);
        const sequence = view.getUint32(0), tap = view.getInt32(4), pressed = view.getUint8(8);
        if (sequence <= bench.newest) return;  // an older state, overtaken
        bench.newest = sequence;
        const state = pressed ? tap + 1 : -(tap + 1);
        if (state !== bench.shown) {
          bench.shown = state;
          bench.arrivals.push([tap, pressed, performance.now()]);
        }
      };
    };
    sender.onconnectionstatechange = () => {
      if (['disconnected', 'failed'].includes(sender.connectionState)) bench.disconnects++;
    };
    let sequence = 0;
    bench.state = { tap: -1, pressed: 0 };
    bench.send = () => {
      if (channel.readyState !== 'open') return;
      const frame = new DataView(new ArrayBuffer(9));
      frame.setUint32(0, ++sequence);
      frame.setInt32(4, bench.state.tap);
      frame.setUint8(8, bench.state.pressed);
      channel.send(frame.buffer);
    };
    channel.onopen = () => {
      setInterval(bench.send, 8);
      window.bench = bench;
      resolve();
    };
    setTimeout(() => reject(new Error(`the channel did not open: ${sender.connectionState}`)), 15000);
    sender.createOffer().then((offer) => sender.setLocalDescription(offer))
      .then(() => receiver.setRemoteDescription(sender.localDescription))
      .then(() => receiver.createAnswer()).then((answer) => receiver.setLocalDescription(answer))
      .then(() => sender.setRemoteDescription(receiver.localDescription)).catch(reject);
  });
}

// `count` taps from tap number `first`: press, hold 40 ms, release, pause 150 ms.
function playTaps({ first, count }) {
  return new Promise((resolve) => {
    const made = [];
    let i = 0;
    const tap = () => {
      if (i === count) { resolve(made); return; }
      const number = first + i++;
      const down = performance.now();
      window.bench.state = { tap: number, pressed: 1 };
      window.bench.send();
      setTimeout(() => {
        const up = performance.now();
        window.bench.state = { tap: number, pressed: 0 };
        window.bench.send();
        made.push({ number, down, up });
        setTimeout(tap, 150);
      }, 40);
    };
    tap();
  });
}

function judge(taps, arrivals) {
  const press = [], release = [], heldLonger = [];
  let lost = 0;
  for (const tap of taps) {
    const on = arrivals.find(([number, pressed]) => number === tap.number && pressed);
    const off = arrivals.find(([number, pressed]) => number === tap.number && !pressed);
    if (!on) { lost++; continue; }
    press.push(on[2] - tap.down);
    if (!off) continue;  // superseded by the next press: the game sees the release there
    release.push(off[2] - tap.up);
    heldLonger.push(off[2] - on[2] - (tap.up - tap.down));
  }
  return { press: summary(press), release: summary(release), heldLonger: summary(heldLonger), lost, count: taps.length };
}

const fixed = (value) => (Number.isFinite(value) ? value.toFixed(1) : '-');
function printRow(condition, judged, disconnects, back) {
  const { press, release, heldLonger } = judged;
  console.log([condition, judged.count, fixed(press.median), fixed(press.p99), fixed(press.max), fixed(release.median),
    fixed(release.p99), fixed(release.max), fixed(heldLonger.p99), judged.lost, disconnects,
    back ? fixed(back.median) : '-', back ? fixed(back.max) : '-'].join(','));
}

async function main() {
  process.env.KESTROVA_CHROMIUM_ARGS = '--allow-loopback-in-peer-connection --use-fake-ui-for-media-stream ' +
    '--use-fake-device-for-media-stream';
  const browser = await h.launchBrowser();
  // An empty page on 127.0.0.1, a secure context, where a microphone may be asked for.
  const server = http.createServer((request, answer) => answer.end('<!doctype html><title>channel</title>'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  let next = 0;
  try {
    nft(`table inet ${TABLE} {\n chain input { type filter hook input priority 0; policy accept; }\n}\n`);
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.evaluate(() => navigator.mediaDevices.getUserMedia({ audio: true }));
    await page.evaluate(setUpChannel);
    const taps = async (count) => {
      const made = await page.evaluate(playTaps, { first: next, count });
      next += count;
      await h.sleep(500);
      return made;
    };
    const arrivals = () => page.evaluate(() => window.bench.arrivals);
    const disconnects = () => page.evaluate(() => window.bench.disconnects);
    for (const percent of RATES) {
      dropUdp(Math.round(percent * 10));
      const before = await disconnects();
      const made = await taps(TAPS);
      dropUdp(0);
      printRow(`channel: ${percent} % lost`, judge(made, await arrivals()), (await disconnects()) - before);
    }
    for (const { seconds, tries } of STALLS) {
      const made = [], back = [];
      const before = await disconnects();
      for (let attempt = 0; attempt < tries; attempt++) {
        made.push(...(await taps(4)));
        dropUdp(1000);
        const during = page.evaluate(playTaps, { first: next, count: Math.ceil((seconds * 1000 + 2000) / 190) });
        await h.sleep(seconds * 1000);
        dropUdp(0);
        const returned = await page.evaluate(() => performance.now());
        const tapsDuring = await during;
        next += tapsDuring.length;
        made.push(...tapsDuring);
        await h.sleep(500);
        const firstAfter = tapsDuring.find((tap) => tap.down >= returned);
        const seen = firstAfter && judge([firstAfter], await arrivals()).press;
        if (seen && seen.count === 1) back.push(seen.median);
      }
      printRow(`channel: stall ${seconds.toFixed(1)} s x ${tries}`, judge(made, await arrivals()),
        (await disconnects()) - before, summary(back));
    }
  } finally {
    try { nft(`delete table inet ${TABLE}\n`); } catch (e) { /* never made */ }
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
