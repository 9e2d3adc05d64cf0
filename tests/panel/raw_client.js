// Plain TCP clients of the panel for the attack tests, below what a browser
// lets a page do: requests written byte by byte, and a WebSocket client
// that sends any frame at all, broken ones included. 127.0.0.1 only (or
// another loopback address as the source, to stand for a second machine).
'use strict';
const crypto = require('node:crypto');
const net = require('node:net');

// A TCP connection that keeps what it receives and knows when it closed.
// `allowHalfOpen`: it does not answer the server's FIN with its own.
// `socket.stopReading()` leaves what comes in the system's buffers from then on.
function connect(port, { localAddress, allowHalfOpen = false } = {}) {
  return new Promise((resolve, reject) => {
    const keep = (chunk) => { socket.received = Buffer.concat([socket.received, chunk]); };
    // Read through `onread`, with which pause() stops the reads themselves.
    const onread = { buffer: Buffer.alloc(65536), callback: (size, buffer) => keep(Buffer.from(buffer.subarray(0, size))) };
    const socket = net.connect({ port, host: '127.0.0.1', localAddress, allowHalfOpen, onread });
    socket.received = Buffer.alloc(0);
    socket.openedAt = Date.now();
    socket.closedAt = null;
    socket.stopReading = () => socket.pause();
    socket.ended = new Promise((done) => socket.on('close', () => { socket.closedAt = Date.now(); done(); }));
    socket.on('error', () => {});
    socket.once('connect', () => resolve(socket));
    socket.once('error', reject);
  });
}

// One request head; the host named as the panel's own.
function requestHead(port, target, headers = {}) {
  const all = { Host: `127.0.0.1:${port}`, ...headers };
  return `GET ${target} HTTP/1.1\r\n` +
    Object.entries(all).filter(([, v]) => v !== undefined).map(([k, v]) => `${k}: ${v}\r\n`).join('') + '\r\n';
}

// A WebSocket frame as a client sends it; every field may be set wrong.
function frame(opcode, payload, { fin = true, rsv = 0, masked = true } = {}) {
  const data = Buffer.from(payload);
  const head = [(fin ? 0x80 : 0) | (rsv << 4) | opcode];
  const maskBit = masked ? 0x80 : 0;
  if (data.length < 126) head.push(maskBit | data.length);
  else head.push(maskBit | 126, data.length >> 8, data.length & 0xff);
  if (!masked) return Buffer.concat([Buffer.from(head), data]);
  const mask = crypto.randomBytes(4);
  const body = Buffer.from(data.map((byte, i) => byte ^ mask[i % 4]));
  return Buffer.concat([Buffer.from(head), mask, body]);
}
const OP = { continuation: 0, text: 1, binary: 2, close: 8, ping: 9, pong: 10 };

// The frames a server sent, parsed from `bytes` after the HTTP head.
function serverFrames(bytes) {
  const frames = [];
  let at = bytes.indexOf('\r\n\r\n');
  if (at < 0) return frames;
  at += 4;
  while (at + 2 <= bytes.length) {
    const opcode = bytes[at] & 0x0f;
    let length = bytes[at + 1] & 0x7f;
    let start = at + 2;
    if (length === 126) { length = bytes.readUInt16BE(at + 2); start += 2; }
    if (start + length > bytes.length) break;
    frames.push({ opcode, payload: bytes.subarray(start, start + length) });
    at = start + length;
  }
  return frames;
}

// A controller connected through a raw socket, past the panel's hello.
async function openSocket(port, code, options) {
  const socket = await connect(port, options);
  socket.write(requestHead(port, `/ws?code=${code}`, {
    Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
    'Sec-WebSocket-Key': crypto.randomBytes(16).toString('base64'), Origin: `http://127.0.0.1:${port}`,
  }));
  await waitUntil(() => serverFrames(socket.received).some((f) => f.opcode === OP.binary && f.payload[0] === 0x82),
    () => `no hello: ${socket.received.toString('latin1')}`);
  return socket;
}

// Heartbeats four times a second, as the page sends them, until the returned stop is called.
function keepBeating(socket) {
  let sequence = 0;
  const timer = setInterval(() => {
    if (!socket.destroyed) socket.write(frame(OP.binary, [0x06, 0, 0, 0, ++sequence & 0xff]));
  }, 250);
  timer.unref();  // a failed test must not keep the run alive
  return () => clearInterval(timer);
}

// The close frame a server sent: its code and reason, or null.
function closeOf(socket) {
  const found = serverFrames(socket.received).find((f) => f.opcode === OP.close);
  if (!found) return null;
  return { code: found.payload.length >= 2 ? found.payload.readUInt16BE(0) : null, reason: found.payload.subarray(2).toString() };
}

async function waitUntil(condition, describe, limitMs = 10000) {
  const started = Date.now();
  while (!condition()) {
    if (Date.now() - started > limitMs) throw new Error(describe());
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

module.exports = { connect, requestHead, frame, OP, serverFrames, openSocket, keepBeating, closeOf, waitUntil };
