// One process of the connect-and-close flood: for `ms` milliseconds it
// opens connections to 127.0.0.1:`port` from the loopback address `from`
// and drops them at once, a few at a time, then ends by itself.
'use strict';
const net = require('node:net');

const port = Number(process.argv[2]);
const ms = Number(process.argv[3]);
const from = process.argv[4];
const until = Date.now() + ms;
const IN_FLIGHT = Number(process.env.IN_FLIGHT || 4);

function churn() {
  if (Date.now() > until) return;
  const socket = net.connect({ port, host: '127.0.0.1', localAddress: from }, () => socket.destroy());
  socket.on('error', () => {});
  socket.on('close', churn);
}
for (let i = 0; i < IN_FLIGHT; i++) churn();
setTimeout(() => process.exit(0), ms + 2000).unref();
