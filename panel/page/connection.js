// The page's WebSocket to the panel: connects, says hello back with the
// whole state, keeps the heartbeat going, shows the round-trip time, and
// connects again when lost (at once, then backing off), unless the panel
// refused this page's code. On Wi-Fi a lost TCP segment waits for the next
// one sent after it to be noticed, so the state goes again shortly after
// each change and while anything is held; and when the heartbeat's echoes
// are late the page says that its frames are not reaching the game.
// `env` holds what the browser gives (WebSocket, fetch, timers, clock) so
// that Node can run it against stand-ins; `view` shows what happens.
const Wire = require('./wire.js');

const Connection = {
  HEARTBEAT_MS: 250,
  RETRY_MS: 1500,
  // Changes go out at once, a chord's or a quick tap's several back to back;
  // only a longer run of them is paced to one every MIN_SEND_GAP_MS (250 a
  // second). A change must not wait on a timer: browsers hold timers back
  // for up to 100 ms after a touch starts, to answer the gesture first.
  MIN_SEND_GAP_MS: 4,
  CHANGE_BURST: 8,
  // The whole state again this soon after each change, so that a lost change
  // is noticed by TCP within a few ms; then every REPEAT_MS while anything
  // is held: at most 100 repeats a second.
  FIRST_REPEAT_MS: 4,
  REPEAT_MS: 10,
  // Repeats once nothing is held: a lost release is sent again soon.
  REPEATS_AFTER_RELEASE: 3,
  // No echo for this long (two heartbeats and some) means frames are late.
  LATE_MS: 600,
  // A closed connection is tried again at once, then after these pauses.
  RECONNECT_MS: [0, 250, 500, 1000, 2000, 4000],

  // makeDirect(signal, fellBack): the direct channel (direct_channel.js), if any.
  create({ socketUrl, pageUrl, env, view, currentState, makeDirect }) {
    let socket = null, connected = false, givenUp = false;
    let heartbeatTimer = 0, retryTimer = 0, sendTimer = 0, repeatTimer = 0, sequence = 0;
    const sentAt = new Map();
    let lastState = '', changeCredit = Connection.CHANGE_BURST, creditAt = 0;
    let repeatsLeft = 0, lastEchoAt = 0, late = false, attempts = 0;
    // While the direct channel is open it carries the state, the WebSocket the rest.
    const direct = makeDirect ? makeDirect(send, () => { lastState = ''; sendState(true); }) : null;

    function send(frame) {
      if (connected && socket && socket.readyState === env.WebSocket.OPEN) socket.send(frame);
    }
    // How long a change must wait for its turn: 0 while the burst lasts.
    // Repeats do not count: they are paced by their own timer.
    function changeWait() {
      const now = env.now();
      changeCredit = Math.min(Connection.CHANGE_BURST, changeCredit + (now - creditAt) / Connection.MIN_SEND_GAP_MS);
      creditAt = now;
      return changeCredit >= 1 ? 0 : (1 - changeCredit) * Connection.MIN_SEND_GAP_MS;
    }
    // The whole state, unless it is the one sent last.
    function sendState(force) {
      const frame = currentState();
      const key = frame.join(',');
      if (!force && key === lastState) return;
      if (!connected) return;
      if (!force) {
        const wait = changeWait();
        if (wait > 0) {
          if (!sendTimer) sendTimer = env.setTimeout(() => { sendTimer = 0; sendState(); }, Math.ceil(wait));
          return;
        }
        changeCredit -= 1;
      }
      lastState = key;
      if (direct && direct.sendState(frame)) return;
      send(frame);
      scheduleRepeat(frame);
    }
    // Anything held (a cell, a beam or a button): bytes after the type.
    const holds = (frame) => frame.some((byte, i) => i > 0 && byte !== 0);
    function scheduleRepeat(frame) {
      repeatsLeft = holds(frame) ? Infinity : Connection.REPEATS_AFTER_RELEASE;
      env.clearTimeout(repeatTimer);
      repeatTimer = env.setTimeout(repeat, Connection.FIRST_REPEAT_MS);
    }
    // The state as it stands, sent again without counting as a change.
    // Not while the echoes are late: TCP brings what waits when the network
    // is back, and the echo that says so sends the state again.
    function repeat() {
      repeatTimer = 0;
      if (!connected || repeatsLeft <= 0 || late || (direct && direct.carries())) return;
      const frame = currentState();
      if (frame.join(',') !== lastState) { sendState(); return; }  // a change: sent as one
      repeatsLeft--;
      send(frame);
      if (repeatsLeft > 0) repeatTimer = env.setTimeout(repeat, Connection.REPEAT_MS);
    }
    function heartbeat() {
      sequence = (sequence + 1) >>> 0;
      sentAt.set(sequence, env.now());
      send(Wire.heartbeat(sequence));
      const silence = env.now() - lastEchoAt;
      if (!late && silence > Connection.LATE_MS) {
        late = true;
        view.status('late', 'Not reaching the game', `no answer for ${Math.round(silence)} ms`);
      }
    }
    function retry(text) {
      const pause = Connection.RECONNECT_MS[Math.min(attempts, Connection.RECONNECT_MS.length - 1)];
      attempts++;
      view.status('lost', `${text} — retrying`);
      retryTimer = env.setTimeout(connect, pause);
    }

    function onMessage(event) {
      const frame = new Uint8Array(event.data);
      if (Wire.is(frame, Wire.HELLO)) {
        connected = true;
        attempts = 0;
        late = false;
        lastEchoAt = env.now();
        view.notice('');
        view.status('connected', 'Connected');
        lastState = '';
        sendState(true);
        heartbeatTimer = env.setInterval(heartbeat, Connection.HEARTBEAT_MS);
        heartbeat();
        if (direct) direct.start();
      } else if (direct && direct.onPanelFrame(frame)) {
        // the direct channel's answer or end
      } else if (Wire.is(frame, Wire.LEDS)) {
        view.leds(frame.slice(1));
      } else if (Wire.is(frame, Wire.INPUTS)) {
        view.inputs(Wire.inputs(frame));
      } else if (Wire.is(frame, Wire.HEARTBEAT_ECHO)) {
        const started = sentAt.get(Wire.heartbeatSequence(frame));
        sentAt.clear();
        lastEchoAt = env.now();
        if (late) {
          // The panel let go of everything while the page was silent: all again.
          late = false;
          view.status('connected', 'Playing again', started === undefined ? '' : `${Math.round(env.now() - started)} ms`);
          lastState = '';
          sendState(true);
        } else if (started !== undefined) {
          view.status('connected', 'Connected', `${Math.round(env.now() - started)} ms`);
        }
      }
    }

    function stopTimers() {
      if (direct) direct.stop();
      env.clearInterval(heartbeatTimer);
      env.clearTimeout(repeatTimer);
      repeatTimer = 0;
    }
    function onClose(event) {
      const wasConnected = connected;
      connected = false;
      stopTimers();
      socket = null;
      // What the panel last said about its inputs is no longer known.
      view.inputs(null);
      if (env.hidden()) return;
      if (event.code === Wire.CLOSE_IN_USE) {
        view.status('refused', 'In use');
        view.notice('The panel is in use', `${event.reason}. This page tries again every few seconds.`);
        retryTimer = env.setTimeout(connect, 3 * Connection.RETRY_MS);
        return;
      }
      if (!wasConnected && event.code === Wire.CLOSE_ABNORMAL) {
        // Refused before it began: a stale code gets 403 for the page too.
        env.fetch(pageUrl, { method: 'HEAD', cache: 'no-store' }).then((answer) => {
          if (answer.status === 403) {
            givenUp = true;
            view.status('refused', 'Refused: wrong code');
            view.notice('This page\u2019s pairing code is not valid',
              'The panel\u2019s code has changed since this page was opened: it draws a new one at each start, unless it keeps one (--remember) until --new-code. Open the URL it prints now, or scan its QR code again.');
          } else {
            retry('Cannot connect');
          }
        }, () => retry('Panel not reachable'));
        return;
      }
      retry(event.reason ? `Disconnected: ${event.reason}` : 'Disconnected');
    }

    function connect() {
      env.clearTimeout(retryTimer);
      if (env.hidden() || givenUp || socket) return;
      view.status('connecting', 'Connecting…');
      socket = new env.WebSocket(socketUrl);
      socket.binaryType = 'arraybuffer';
      socket.onmessage = onMessage;
      socket.onclose = onClose;
    }

    // Lets go of everything at the panel and closes, as a page going away does.
    function leave(reason) {
      if (!socket) return;
      if (connected) send(Wire.single(Wire.RELEASE));
      connected = false;
      stopTimers();
      // Its close is no news to this page, which may connect again before it ends.
      socket.onmessage = socket.onclose = null;
      try { socket.close(1000, reason); } catch (e) { /* closing already */ }
      socket = null;
      view.inputs(null);
    }

    return { connect, leave, send, sendState, isConnected: () => connected };
  },
};
module.exports = Connection;
