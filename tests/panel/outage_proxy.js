// A stand-in for the network between a browser and the panel, on
// 127.0.0.1: it passes bytes both ways until cut. While cut, whatever
// either side sends is lost, as on a Wi-Fi that has gone; a connection that
// was open during a cut stays open and passes nothing ever after (its close
// included), as a TCP connection waiting out its retransmission back-off
// does; one made during a cut is accepted and never answered, as one whose
// first packets were lost. The browser opens the proxy's address, so its
// requests name the proxy: the panel's own address is put in their place,
// and back in its answers, until a connection becomes a WebSocket.
'use strict';
const net = require('node:net');

class OutageProxy {
  constructor(panelPort) {
    this.panelPort = panelPort;
    this.isCut = false;
    this.pairs = new Set();
    this.server = net.createServer((browserSide) => this.accept(browserSide));
  }

  async listen() {
    await new Promise((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    this.port = this.server.address().port;
    if (String(this.port).length !== String(this.panelPort).length) throw new Error('ports of unlike length: the rewrite would change lengths');
    return this.port;
  }

  accept(browserSide) {
    const pair = { browserSide, panelSide: null, frozen: this.isCut, upgraded: false };
    browserSide.on('error', () => {});
    this.pairs.add(pair);
    browserSide.on('close', () => { this.pairs.delete(pair); if (pair.panelSide && !pair.frozen) pair.panelSide.destroy(); });
    if (pair.frozen) {
      browserSide.resume();  // read and lost
      return;
    }
    const panelSide = net.connect(this.panelPort, '127.0.0.1');
    pair.panelSide = panelSide;
    panelSide.on('error', () => {});
    const proxyAddress = `127.0.0.1:${this.port}`, panelAddress = `127.0.0.1:${this.panelPort}`;
    const rewrite = (chunk, from, to) => (pair.upgraded ? chunk : Buffer.from(chunk.toString('latin1').split(from).join(to), 'latin1'));
    browserSide.on('data', (chunk) => { if (!pair.frozen) panelSide.write(rewrite(chunk, proxyAddress, panelAddress)); });
    panelSide.on('data', (chunk) => {
      if (pair.frozen) return;
      const answer = rewrite(chunk, panelAddress, proxyAddress);
      if (chunk.toString('latin1', 0, 12) === 'HTTP/1.1 101') pair.upgraded = true;
      browserSide.write(answer);
    });
    panelSide.on('end', () => { if (!pair.frozen) browserSide.end(); });
    panelSide.on('close', () => { if (!pair.frozen) browserSide.destroy(); });
  }

  // Everything open now passes nothing from here on.
  cut() {
    this.isCut = true;
    for (const pair of this.pairs) pair.frozen = true;
  }

  // New connections pass again; those of the cut stay as they are.
  restore() { this.isCut = false; }

  async close() {
    for (const { browserSide, panelSide } of this.pairs) {
      browserSide.destroy();
      if (panelSide) panelSide.destroy();
    }
    await new Promise((resolve) => this.server.close(resolve));
  }
}

module.exports = { OutageProxy };
