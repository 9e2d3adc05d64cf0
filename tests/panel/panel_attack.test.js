// kestrova-panel under attack from the same network, played on 127.0.0.1:
// strangers without the code holding connections open, trickling requests
// and churning connections while a real browser connects; pages loaded from
// foreign origins; broken WebSocket frames; a close frame left without its
// TCP close; and a panel killed with everything held. Every attack has a
// deadline of its own and ends by itself.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { fork } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');
const raw = require('./raw_client');

// What the panel allows connections that have not shown the code
// (panel/server/panel_limits.h).
const STRANGERS_PER_PEER = 4;

let folder, host32, panel, browser;

before(h.setUp(async () => {
  folder = h.scratchFolder();
  host32 = await h.startHost32(folder);
  panel = await h.startPanel(['--controllers', '2']);
  browser = await h.launchBrowser();
}));

after(() => h.tearDown({ browser, programs: [panel, host32], folder }));

const waitForCells = (cells) => h.waitForCells(host32, cells);
// How many strangers one flood line of the panel counted, for the stop summary.
let closedInOneFloodLine = 0;

// The flood of the report: 17 connections that each send a code-less
// request every 4 s, 15 that trickle half a request, 8 processes that
// connect and close; all of it for `ms` milliseconds, from the loopback
// address `from`, which stands for the attacker's machine.
function startFlood(port, ms, from) {
  const sockets = [];
  const timers = [];
  const workers = [];
  const until = Date.now() + ms;
  const keepAlive = async () => {
    const socket = await raw.connect(port, { localAddress: from });
    sockets.push(socket);
    const ask = () => { if (!socket.destroyed && Date.now() < until) socket.write(raw.requestHead(port, '/')); };
    ask();
    timers.push(setInterval(ask, 4000));
  };
  const trickle = async () => {
    const socket = await raw.connect(port, { localAddress: from });
    sockets.push(socket);
    const head = raw.requestHead(port, '/?code=');
    let sent = 0;
    timers.push(setInterval(() => { if (!socket.destroyed && sent < head.length - 2) socket.write(head[sent++]); }, 300));
  };
  const started = Promise.all([
    ...Array.from({ length: 17 }, keepAlive), ...Array.from({ length: 15 }, trickle)]);
  for (let i = 0; i < 8; i++) workers.push(fork(path.join(__dirname, 'churn_worker.js'), [String(port), String(ms), from]));
  const stop = async () => {
    for (const timer of timers) clearInterval(timer);
    for (const socket of sockets) socket.destroy();
    for (const worker of workers) worker.kill();
    await Promise.all(workers.map((worker) => new Promise((resolve) => {
      if (worker.exitCode !== null || worker.signalCode !== null) resolve(); else worker.on('exit', resolve);
    })));
  };
  return { started, stop };
}

test('strangers holding, trickling and churning connections keep no player out', async (t) => {
  const FLOOD_MS = 25000;
  const floodEnds = Date.now() + FLOOD_MS;
  const flood = startFlood(panel.port, FLOOD_MS, process.env.KESTROVA_FLOOD_FROM || '127.0.0.2');
  try {
    await flood.started;
    await h.sleep(1500);  // every slot the strangers can take is taken
    const times = [];
    for (let i = 0; i < 3; i++) {
      const started = Date.now();
      const controller = await h.openController(browser, panel.url);
      await panel.waitFor(/controller connected from 127\.0\.0\.1/);
      times.push(Date.now() - started);
      assert.ok(Date.now() < floodEnds, `a player got in only after the flood: ${times.join(', ')} ms`);
      await controller.context.close();
      await panel.waitFor(/controller from 127\.0\.0\.1 left/);
    }
    t.diagnostic(`page load to connected under the flood: ${times.join(', ')} ms`);
  } finally {
    await flood.stop();
  }
});

// A player's request with the code, from connect to the page's first bytes, in ms.
async function playerConnects(port, code) {
  const started = Date.now();
  const socket = await raw.connect(port);
  socket.write(raw.requestHead(port, `/?code=${code}`, { Connection: 'close' }));
  await raw.waitUntil(() => socket.received.length > 0 || socket.closedAt !== null, () => 'no answer', 15000);
  socket.destroy();
  assert.match(socket.received.toString('latin1'), /^HTTP\/1\.1 200/);
  return Date.now() - started;
}

test('a connect-and-close flood from many other addresses delays a player under a second', async (t) => {
  // 59 addresses, as many machines on the network; 8 processes of 8 connections in flight.
  const addresses = Array.from({ length: 59 }, (_, i) => `127.0.0.${i + 2}`).join(',');
  const FLOOD_MS = 30000;
  panel.skipToEnd();
  const workers = Array.from({ length: 8 }, () => fork(path.join(__dirname, 'churn_worker.js'),
    [String(panel.port), String(FLOOD_MS), addresses], { env: { ...process.env, IN_FLIGHT: '8' } }));
  const times = [];
  try {
    await h.sleep(2000);
    for (let i = 0; i < 20; i++) {
      times.push(await playerConnects(panel.port, panel.code));
      await h.sleep(200);
    }
    // A loaded machine may not reach all 59 addresses within one line's 5 s;
    // the flood lasts long enough for a line that names them all.
    const flood = await panel.waitFor(/flood: (\d+) connections without the pairing code closed in the last 5 s, from 59 addresses\n/, 20000);
    t.diagnostic(`flood line: ${flood[0].trim()}; ${Number(flood[1]) / 5} a second accepted and closed`);
    closedInOneFloodLine = Number(flood[1]);
  } finally {
    for (const worker of workers) worker.kill();
  }
  const sorted = [...times].sort((a, b) => a - b);
  t.diagnostic(`player under the flood, ms: median ${sorted[10]}, p99 ${sorted[19]}, all ${times.join(' ')}`);
  // A connection the system's full queue drops waits out the client's first
  // retry (1 s); how often that happens depends on Wine's accept rate and the
  // machine's load, so only a second retry (3 s more) counts as shut out.
  assert.ok(sorted[10] < 200, `a player waited ${sorted[10]} ms at the median: ${times.join(' ')}`);
  assert.ok(sorted[19] < 3000, `a player waited ${sorted[19]} ms: ${times.join(' ')}`);
});

test('a connection without the code is answered once and closed, its deadline counted from the accept', async () => {
  // One answer, then the close, keep-alive asked for or not.
  const asker = await raw.connect(panel.port);
  asker.write(raw.requestHead(panel.port, '/', { Connection: 'keep-alive' }));
  await Promise.race([asker.ended, h.sleep(3000)]);
  assert.match(asker.received.toString(), /^HTTP\/1\.1 403/);
  assert.match(asker.received.toString(), /\r\nConnection: close\r\n/i);
  assert.ok(asker.closedAt !== null, 'the connection stayed open after its answer');

  // A request that trickles in a byte every 300 ms: closed on the deadline from the accept.
  const trickler = await raw.connect(panel.port);
  const head = raw.requestHead(panel.port, '/?code=');
  let sent = 0;
  const timer = setInterval(() => { if (sent < head.length - 2) trickler.write(head[sent++]); }, 300);
  await Promise.race([trickler.ended, h.sleep(10000)]);
  clearInterval(timer);
  trickler.destroy();
  assert.ok(trickler.closedAt !== null, 'a trickling request was never cut');
  const heldMs = trickler.closedAt - trickler.openedAt;
  assert.ok(heldMs >= 4000 && heldMs < 8000, `a trickling request was held ${heldMs} ms`);
});

test('code-less connections are capped per peer: one address cannot take the others\' room', async () => {
  // 127.0.0.3 and 127.0.0.2 stand for two machines on the network.
  const other = await raw.connect(panel.port, { localAddress: '127.0.0.3' });
  const flood = [];
  for (let i = 0; i < 3 * STRANGERS_PER_PEER; i++) flood.push(await raw.connect(panel.port, { localAddress: '127.0.0.2' }));
  await h.sleep(1000);
  const closed = flood.map((socket) => socket.closedAt !== null);
  const expected = flood.map((_, i) => i < flood.length - STRANGERS_PER_PEER);
  for (const socket of [other, ...flood]) socket.destroy();
  assert.deepEqual(closed, expected, 'the oldest of one peer\'s silent connections make room for its newest');
  assert.equal(other.closedAt, null, 'another peer\'s connection was closed for them');
});

test('the page is refused to a foreign or null Origin, and served without one', async () => {
  const cases = [
    ['no Origin, as a typed address', undefined, 200],
    ['the panel\'s own origin', `http://127.0.0.1:${panel.port}`, 200],
    ['a foreign origin', 'http://evil.example', 403],
    ['a null origin', 'null', 403],
    ['the panel\'s address on another port', `http://127.0.0.1:${panel.port + 1}`, 403],
  ];
  for (const target of ['/', '/pair']) {
    for (const [what, origin, status] of cases) {
      const socket = await raw.connect(panel.port);
      socket.write(raw.requestHead(panel.port, `${target}?code=${panel.code}`, { Origin: origin, Connection: 'close' }));
      await Promise.race([socket.ended, h.sleep(3000)]);
      socket.destroy();
      const answer = socket.received.toString();
      assert.match(answer, new RegExp(`^HTTP/1\\.1 ${status}`), `${target}, ${what}`);
      if (status === 403) {
        assert.doesNotMatch(answer, /<script/i, `${target}, ${what}: the refusal shows the page`);
        assert.match(answer, /<h1>Refused: asked for by another site<\/h1>/, `${target}, ${what}`);
      }
    }
  }
});

test('no header repeats the Host a request named; the content policy names the panel\'s own address', async () => {
  const own = `ws://127.0.0.1:${panel.port} ws://localhost:${panel.port}`;
  const cases = [
    ['its own address', `127.0.0.1:${panel.port}`, 200],
    ['localhost, for a loopback connection', `localhost:${panel.port}`, 200],
    ['a rebound name', `evil.example:${panel.port}`, 403],
    ['markup', `"><script>alert(1)</script>:${panel.port}`, 403],
    ['a policy of its own', `x; script-src *:${panel.port}`, 403],
  ];
  for (const target of [`/?code=${panel.code}`, `/pair?code=${panel.code}`, '/nowhere']) {
    for (const [what, host, status] of cases) {
      const socket = await raw.connect(panel.port);
      socket.write(raw.requestHead(panel.port, target, { Host: host, Connection: 'close' }));
      await Promise.race([socket.ended, h.sleep(3000)]);
      socket.destroy();
      const head = socket.received.toString().split('\r\n\r\n')[0];
      const expected = target === '/nowhere' ? 404 : status;
      assert.match(head, new RegExp(`^HTTP/1\\.1 ${expected}`), `${target}, ${what}`);
      const policy = head.match(/^Content-Security-Policy: (.*)$/m);
      assert.ok(policy, `${target}, ${what}: no content policy\n${head}`);
      assert.match(policy[1], new RegExp(`; connect-src 'self' ${own}; `), `${target}, ${what}`);
      if (status === 403) assert.ok(!head.includes(host.split(':')[0]), `${target}, ${what}: the head repeats the Host\n${head}`);
    }
  }
});

// Frames no browser sends, each with the name the console must give it.
const VIOLATIONS = [
  ['an unmasked frame', raw.frame(raw.OP.binary, [0x06, 0, 0, 0, 1], { masked: false }), /unmasked/],
  ['reserved bits set', raw.frame(raw.OP.binary, [0x06, 0, 0, 0, 1], { rsv: 4 }), /reserved bits/],
  ['a reserved opcode', raw.frame(3, [1]), /opcode/],
  ['a ping of 126 bytes', raw.frame(raw.OP.ping, new Array(126).fill(0)), /control frame/],
  ['a close frame of one byte', raw.frame(raw.OP.close, [3]), /close frame/],
  ['a close frame with code 999', raw.frame(raw.OP.close, [0x03, 0xe7]), /close code/],
  ['a stray continuation', raw.frame(raw.OP.continuation, [1, 2]), /continuation/],
  ['a fragmented ping', raw.frame(raw.OP.ping, [1], { fin: false }), /fragment/],
  ['text that is not UTF-8', raw.frame(raw.OP.text, [0xc3, 0x28]), /UTF-8/],
];

test('WebSocket protocol violations close the connection, named on the console', async () => {
  for (const [what, bytes, named] of VIOLATIONS) {
    const socket = await raw.openSocket(panel.port, panel.code);
    panel.skipToEnd();
    socket.write(bytes);
    await Promise.race([socket.ended, h.sleep(3000)]);
    socket.destroy();
    const close = raw.closeOf(socket);
    assert.ok(close && [1002, 1007].includes(close.code), `${what}: ${JSON.stringify(close)}`);
    assert.match(close.reason, /^a frame that breaks the WebSocket protocol: /, what);
    assert.match(close.reason, named, what);
    const left = await panel.waitFor(/controller from 127\.0\.0\.1 left: ([^\n]*)\n/);
    assert.match(left[1], /breaks the WebSocket protocol/, what);
    assert.match(left[1], named, what);
  }
});

test('a close frame without a TCP close releases at the close frame', async (t) => {
  const socket = await raw.openSocket(panel.port, panel.code, { allowHalfOpen: true });
  const cells = new Array(32).fill(0);
  cells[7] = 200;
  socket.write(raw.frame(raw.OP.binary, [0x01, ...cells, 0, 0]));
  await waitForCells([7]);
  panel.skipToEnd();
  const closedAt = Date.now();
  socket.write(raw.frame(raw.OP.close, [0x03, 0xe8]));  // 1000, and the TCP connection stays
  await waitForCells([]);
  t.diagnostic(`close frame to released: ${Date.now() - closedAt} ms`);
  const left = await panel.waitFor(/controller from 127\.0\.0\.1 left: ([^\n]*)\n/);
  assert.equal(left[1].replace(/ \(\d+ connected\)$/, ''), 'the page closed the connection');
  socket.destroy();
});

// The send queues the system holds for the connections of local port `port`, in bytes (/proc/net/tcp).
function sendQueuesOf(port) {
  const local = `:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  return fs.readFileSync('/proc/net/tcp', 'latin1').split('\n').slice(1).map((line) => line.trim().split(/\s+/))
    .filter((f) => f.length > 4 && f[1].endsWith(local) && f[3] === '01')  // established
    .map((f) => parseInt(f[4].split(':')[0], 16));
}

test('a controller that never reads gets a bounded queue, and is closed with its inputs released', async (t) => {
  panel.skipToEnd();
  const stalled = new h.WineProgram(path.join(h.X64_BIN, 'stalled_controller.exe'), [String(panel.port), panel.code, '40']);
  const largest = { queue: 0 };
  let watch;
  try {
    await stalled.waitFor(/pressed, reading nothing\n/);
    await waitForCells([9]);
    const stalledAt = Date.now();
    watch = setInterval(() => {
      for (const queue of sendQueuesOf(panel.port)) largest.queue = Math.max(largest.queue, queue);
    }, 20);
    const left = await panel.waitFor(/controller from 127\.0\.0\.1 left: ([^\n]*)\n/, 30000);
    await waitForCells([]);
    const leftAfter = Date.now() - stalledAt;
    t.diagnostic(`left after ${leftAfter} ms: ${left[1]}`);
    // Its reads wait behind the answers it leaves unread, so its silence may be noticed first.
    assert.match(left[1], /(took nothing sent to it for 4000 ms|no heartbeat for \d+ ms): everything it held was released/);
    assert.ok(leftAfter < 10000, `left only after ${leftAfter} ms`);
    const closed = await stalled.waitFor(/(closed after (\d+) ms|still open after \d+ s)\n/, 45000);
    assert.ok(closed[2] && Number(closed[2]) < 10000, `the panel kept the connection: ${closed[1]}`);
  } finally {
    clearInterval(watch);
    await stalled.stop();
  }
  t.diagnostic(`largest send queue the panel had for it: ${largest.queue} bytes`);
  assert.ok(largest.queue <= 32 * 1024, `the send queue grew to ${largest.queue} bytes`);
});

test('the stop summary counts protocol violations among the malformed frames, and the strangers closed', async () => {
  assert.equal(await panel.stop(), 0);
  const counted = panel.output.match(/(\d+) for malformed frames/);
  assert.ok(counted, panel.output);
  assert.equal(Number(counted[1]), VIOLATIONS.length);
  const strangers = panel.output.match(/(\d+) connections without the code closed \((\d+) to make room for newer ones, (\d+) timed out\)\n/);
  assert.ok(strangers, panel.output);
  // The floods (how many depends on the machine's speed, but never fewer than
  // one flood line counted in 5 s), the per-peer test's evictions, the
  // trickler's time-out.
  assert.ok(closedInOneFloodLine > 0, 'no flood line was seen');
  assert.ok(Number(strangers[1]) >= closedInOneFloodLine && Number(strangers[2]) >= 8 && Number(strangers[3]) >= 1,
    `${strangers[0]} (one flood line alone counted ${closedInOneFloodLine})`);
  panel = null;
});

test('a panel that died with everything held is taken over by the next one', async () => {
  if (panel) await panel.stop();
  panel = await h.startPanel();
  const socket = await raw.openSocket(panel.port, panel.code);
  const stopBeating = raw.keepBeating(socket);
  host32.skipToEnd();
  socket.write(raw.frame(raw.OP.binary, [0x01, ...new Array(32).fill(255), 0x3f, 0x03]));
  await host32.waitForAll([/slider: \|@{32}\| 32 cells touched/, /ir beams: 0x3F, bits 0 1 2 3 4 5 blocked\n/,
    /test button: pressed\n/, /service button: pressed\n/]);
  // SIGKILL to the Wine process ends the panel as TerminateProcess would: no stop path runs.
  panel.child.kill('SIGKILL');
  await panel.exited;
  panel.child.stdout.destroy();
  panel.child.stderr.destroy();
  stopBeating();
  socket.destroy();
  panel = null;

  host32.skipToEnd();
  panel = await h.startPanel();
  await host32.waitForAll([/slider: \|\s{32}\| not touched\n/, /ir beams: none blocked\n/, /test button: released\n/,
    /service button: released\n/], 5000);
  assert.match(panel.output, new RegExp('released what a previous feeder left held: cells 0, 1, .*, 30 and 31, ' +
    'beams 0, 1, 2, 3, 4 and 5, the test button and the service button\n'));
});
