// The page's direct channel to the panel: a WebRTC data channel that drops
// what it loses instead of waiting for it (ordered: false, maxRetransmits:
// 0), set up over the paired WebSocket. Each state carries a sequence
// number, so the panel takes only a newer one, and the page's clock, so
// the panel can tell one that waited out a stall; the whole state goes at
// once, twice, on each change and again every SEND_MS while anything is
// held, so a lost datagram costs nothing or one interval. Until the
// channel is open, and again as soon as it closes, the WebSocket carries
// the state; `view.path` says which, and why the channel could not open.
const Wire = require('./wire.js');
const SendClock = require('./send_clock.js');

const DirectChannel = {
  SEND_MS: 8,
  // Copies of a change sent at once: at 5 % loss both are lost for one
  // change in 400, where one copy would wait out a SEND_MS for one in 20.
  CHANGE_COPIES: 2,
  // Sends after the last thing is let go: a lost release goes again soon.
  REPEATS_AFTER_RELEASE: 3,
  // A repeat waits while this much is still queued in the browser: during
  // a stall the queue would only fill with states older than the next one.
  QUEUED_BYTES: 128,
  OPEN_WITHIN_MS: 12000,

  // signal(frame): a frame for the WebSocket; fellBack(): the WebSocket
  // carries the state again, from now on.
  create({ env, view, signal, currentState, fellBack }) {
    let peer = null, channel = null, open = false, sequence = 0, lastSentAt = -Infinity, openTimer = 0;
    let repeatsLeft = 0;
    const clock = SendClock.create({ env, onTick: tick });
    const holds = (frame) => frame.some((byte, i) => i > 0 && byte !== 0);

    function numbered(frame) {
      sequence = (sequence + 1) >>> 0;
      const out = new Uint8Array(frame.length + 8);
      out[0] = Wire.CHANNEL_STATE;
      const view = new DataView(out.buffer);
      view.setUint32(1, sequence);
      view.setUint32(5, Math.floor(env.now()) >>> 0);
      out.set(frame.subarray(1), 9);
      return out;
    }
    function sendState(frame, copies = 1) {
      if (!open) return false;
      try {
        const state = numbered(frame);
        for (let copy = 0; copy < copies; copy++) channel.send(state);
      } catch (e) {
        close('the channel stopped sending');
        return false;
      }
      lastSentAt = env.now();
      return true;
    }
    // A change: sent at once, twice, then again every SEND_MS while
    // anything is held and a few times after.
    function sendChange(frame) {
      if (!sendState(frame, DirectChannel.CHANGE_COPIES)) return false;
      repeatsLeft = holds(frame) ? Infinity : DirectChannel.REPEATS_AFTER_RELEASE;
      clock.run(true);
      return true;
    }
    function tick() {
      if (!open || repeatsLeft <= 0) { clock.run(false); return; }
      if (env.now() - lastSentAt < DirectChannel.SEND_MS - 1) return;
      if (channel.bufferedAmount >= DirectChannel.QUEUED_BYTES) return;
      const frame = currentState();
      if (!holds(frame)) repeatsLeft = Math.min(repeatsLeft, DirectChannel.REPEATS_AFTER_RELEASE) - 1;
      sendState(frame);
    }

    function close(reason) {
      const was = open || peer;
      open = false;
      clock.run(false);
      env.clearTimeout(openTimer);
      if (channel) channel.onopen = channel.onclose = null;
      if (peer) { peer.onconnectionstatechange = null; try { peer.close(); } catch (e) { /* closed */ } }
      peer = channel = null;
      if (was && reason !== undefined) {
        view.path('connection', reason);
        fellBack();
      }
    }

    async function start() {
      close();
      if (!env.RTCPeerConnection) {
        view.path('connection', 'this browser has no WebRTC');
        return;
      }
      view.path('connection', 'opening the direct channel…');
      try {
        peer = new env.RTCPeerConnection();
        channel = peer.createDataChannel('state', { ordered: false, maxRetransmits: 0 });
        channel.binaryType = 'arraybuffer';
        channel.onopen = () => {
          open = true;
          env.clearTimeout(openTimer);
          view.path('direct', '');
          sendChange(currentState());
        };
        channel.onclose = () => close('the direct channel closed');
        peer.onconnectionstatechange = () => {
          if (peer && peer.connectionState === 'failed') close('the direct channel failed (UDP blocked on the way?)');
        };
        const offer = await peer.createOffer();
        await peer.setLocalDescription(offer);
        const text = new TextEncoder().encode(offer.sdp);
        const frame = new Uint8Array(1 + text.length);
        frame[0] = Wire.CHANNEL_OFFER;
        frame.set(text, 1);
        signal(frame);
        openTimer = env.setTimeout(() => close('no direct path to the panel (UDP blocked by a firewall?)'),
          DirectChannel.OPEN_WITHIN_MS);
      } catch (e) {
        close(`the direct channel could not start: ${e.message}`);
      }
    }

    // A frame from the panel about the channel; false when it is not one.
    function onPanelFrame(frame) {
      if (frame[0] === Wire.CHANNEL_ANSWER) {
        const sdp = new TextDecoder().decode(frame.subarray(1));
        if (peer) peer.setRemoteDescription({ type: 'answer', sdp }).catch((e) => close(`the panel's answer was refused: ${e.message}`));
        return true;
      }
      if (frame[0] === Wire.CHANNEL_CLOSED) {
        close(new TextDecoder().decode(frame.subarray(1)) || 'the panel closed the direct channel');
        return true;
      }
      return false;
    }

    return { start, stop: () => close(), sendState: sendChange, onPanelFrame, carries: () => open };
  },
};
module.exports = DirectChannel;
