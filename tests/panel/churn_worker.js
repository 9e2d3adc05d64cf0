// One process of the connect-and-close flood: for `ms` milliseconds it
// opens connections to 127.0.0.1:`port` from the loopback addresses `from`
// (one, or several separated by commas, taken in turn) and drops them at
// once, a few at a time, then ends by itself.
'use strict';
const net = require('node:net');

const port = Number(process.argv[2]);
const ms = Number(process.argv[3]);
const from = process.argv[4].split(',');
const until = Date.now() + ms;
const IN_FLIGHT = Number(process.env.IN_FLIGHT || 4);
let next = 0;

function churn() {
  if (Date.now() > until) return;
  const localAddress = from[next++ % from.length];
  const socket = net.connect({ port, host: '127.0.0.1', localAddress }, () => socket.destroy());
  socket.on('error', () => {});
  socket.on('close', churn);
}
for (let i = 0; i < IN_FLIGHT; i++) churn();
setTimeout(() => process.exit(0), ms + 2000).unref();
