// The page's WebSocket to the panel: connects, says hello back with the
// whole state, keeps the heartbeat going, shows the round-trip time, and
// connects again when lost, unless the panel refused this page's code. On
// Wi-Fi a lost TCP segment waits for the next one sent after it to be
// noticed, so the state goes again once shortly after each change (timed
// by the send clock's worker, which a touch does not hold back); when the
// heartbeat's echoes are late the page says that its frames are not
// reaching the game, and when they stay away it gives the connection up
// and makes a new one: after an outage TCP may take many seconds to try a
// lost segment again, a new connection tries at once. A new socket is
// tried once the panel answers a plain HTTP request. `env` holds what the
// browser gives (WebSocket, fetch, timers, clock, a Worker for the send
// clock) so that Node can run it against stand-ins; `view` shows what happens.
const SendClock = require('./send_clock.js');
const Wire = require('./wire.js');

const Connection = {
  // A page the panel turned away (all its controller slots taken) asks again this often.
  IN_USE_RETRY_MS: 4500,
  // Changes go out at once, a chord's or a quick tap's several back to back;
  // only a longer run of them is paced to one every MIN_SEND_GAP_MS (250 a
  // second). A change must not wait on a timer: browsers hold timers back
  // for up to 100 ms after a touch starts, to answer the gesture first.
  MIN_SEND_GAP_MS: 4,
  CHANGE_BURST: 8,
  // The whole state goes again once, a send clock's tick (SendClock.TICK_MS)
  // after each change: behind a lost segment it makes TCP send that one
  // again at once. More repeats would only queue behind the lost segment,
  // and arrive no sooner.
  // "Playing again" stays this long after the frames reach the game again.
  AGAIN_MS: 3000,
  // A new connection the panel has not greeted this soon, and a question
  // whether it answers at all (see ask()) that has no answer this soon, are
  // given up for new ones: their first packets were lost, and TCP waits
  // seconds before it sends them again.
  GREETING_LIMIT_MS: 1000,
  ASK_LIMIT_MS: 500,
  // After a connection failed the panel is asked again at once, then after
  // these pauses; none is longer, so that a network that comes back is
  // found within a second.
  RECONNECT_MS: [0, 100, 250, 500],
  // A page that lost its connection this recently and is turned away for
  // "in use" is most likely held out by its own old connection, which the
  // panel has not yet seen close: it keeps trying at the pauses above.
  RECOVERY_MS: 20000,

  // The heartbeat's pace from the panel's time-out (the hello's): six beats
  // within it, so that a few may be lost before the panel lets go; late
  // after two beats and some; given up after two and a half times the
  // time-out, so that a 3 s stall is ridden out: TCP backs its tries off
  // (0.2, 0.4, 0.8, 1.6 s), so the one that gets through goes 3 s after the
  // first lost heartbeat, and its echo comes up to 3.5 s after the last.
  timing(heartbeatTimeoutMs) {
    const timeout = Math.max(300, heartbeatTimeoutMs);
    return { heartbeatMs: timeout / 6, lateMs: timeout * 0.4, giveUpMs: timeout * 2.5 };
  },

  // makeDirect(signal, fellBack): the direct channel (direct_channel.js), if any.
  create({ socketUrl, pageUrl, env, view, currentState, makeDirect }) {
    let socket = null, connected = false, givenUp = false;
    let heartbeatTimer = 0, retryTimer = 0, sendTimer = 0, greetingTimer = 0, sequence = 0;
    const sentAt = new Map();
    let lastState = '', changeCredit = Connection.CHANGE_BURST, creditAt = 0;
    let repeatsLeft = 0, lastEchoAt = 0, late = false, attempts = 0;
    // Since when the page has listened for an echo in vain, and when the
    // heartbeat last ran: a page that was itself stalled (a busy thread, a
    // paused tab) has echoes waiting and starts listening afresh.
    let listeningSince = 0, lastBeatAt = 0;
    // Set from each hello; until then, the panel's usual time-out.
    let timing = Connection.timing(1500);
    // When the last connection was lost (null: never, or playing since),
    // and until when the status says "Playing again".
    let lostAt = null, againUntil = 0;
    // While the direct channel is open it carries the state, the WebSocket the rest.
    const direct = makeDirect ? makeDirect(send, () => { lastState = ''; sendState(true); }) : null;
    const repeatClock = SendClock.create({ env, onTick: () => repeat() });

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
      scheduleRepeat();
    }
    function scheduleRepeat() {
      repeatsLeft = 1;
      repeatClock.run(true);
    }
    // The state as it stands, sent again without counting as a change.
    // Not while the echoes are late: TCP brings what waits when the network
    // is back, and the echo that says so sends the state again.
    function repeat() {
      repeatClock.run(false);
      if (!connected || repeatsLeft <= 0 || late || (direct && direct.carries())) return;
      const frame = currentState();
      if (frame.join(',') !== lastState) { sendState(); return; }  // a change: sent as one
      repeatsLeft--;
      send(frame);
    }
    function heartbeat() {
      sequence = (sequence + 1) >>> 0;
      sentAt.set(sequence, env.now());
      send(Wire.heartbeat(sequence));
      const now = env.now();
      if (now - lastBeatAt > 2 * timing.heartbeatMs) listeningSince = Math.max(listeningSince, now);
      lastBeatAt = now;
      const silence = now - lastEchoAt;
      if (now - listeningSince > timing.giveUpMs) {
        giveUp(`No answer for ${Math.round(silence / 1000)} s`);
      } else if (!late && silence > timing.lateMs) {
        late = true;
        view.status('late', 'Not reaching the game', `no answer for ${Math.round(silence)} ms`);
      }
    }
    // The round trip, and "Playing again" for a while after a recovery.
    function playing(detail) {
      const again = env.now() < againUntil;
      view.status(again ? 'again' : 'connected', again ? 'Playing again' : 'Connected', detail);
    }
    function recovered() {
      againUntil = env.now() + Connection.AGAIN_MS;
      lostAt = null;
    }
    function retry(text) {
      const pause = Connection.RECONNECT_MS[Math.min(attempts, Connection.RECONNECT_MS.length - 1)];
      attempts++;
      view.status('lost', `${text} — retrying`);
      retryTimer = env.setTimeout(ask, pause);
    }
    // Whether the panel answers, asked over plain HTTP before a socket is
    // tried: a browser that has seen many sockets fail holds each new one
    // back for seconds, and it does not count requests. The answer also
    // tells a stale code (403). One that does not come soon is given up for
    // a new one, since after an outage its packets may have been lost.
    function ask() {
      retryTimer = 0;
      if (env.hidden() || givenUp || socket) return;
      const asking = new AbortController();
      let settled = false;
      const settle = (then) => (result) => {
        if (settled) return;
        settled = true;
        env.clearTimeout(limit);
        then(result);
      };
      const limit = env.setTimeout(settle(() => { asking.abort(); ask(); }), Connection.ASK_LIMIT_MS);
      env.fetch(pageUrl, { method: 'HEAD', cache: 'no-store', signal: asking.signal }).then(settle((answer) => {
        if (answer.status === 403) {
          givenUp = true;
          view.status('refused', 'Refused: wrong code');
          view.notice('This page\u2019s pairing code is not valid',
            'The panel\u2019s code has changed since this page was opened: it draws a new one at each start, unless it keeps one (--remember) until --new-code. Open the URL it prints now, or scan its QR code again.');
        } else if (answer.ok) {
          connect();
        } else {
          retry('Cannot connect');
        }
      }), settle(() => retry('Panel not reachable')));
    }

    function onHello(hello) {
      env.clearTimeout(greetingTimer);
      lastGreetingMs = env.now() - connectStartedAt;
      if (hello.version !== Wire.PROTOCOL_VERSION) {
        givenUp = true;
        leave('another protocol version');
        view.status('refused', 'Another version of the panel');
        view.notice('This page is from another version of the panel',
          `The panel speaks version ${hello.version} of its protocol, this page ${Wire.PROTOCOL_VERSION}. Reload the page to get the panel\u2019s own.`);
        return;
      }
      timing = Connection.timing(hello.heartbeatTimeoutMs);
      connected = true;
      attempts = 0;
      late = false;
      lastEchoAt = listeningSince = lastBeatAt = env.now();
      view.notice('');
      if (lostAt !== null) recovered();
      if (env.now() < againUntil) playing('');
      else view.status('connected', 'Connected');
      lastState = '';
      sendState(true);
      heartbeatTimer = env.setInterval(heartbeat, timing.heartbeatMs);
      heartbeat();
      if (direct) direct.start();
    }
    function onMessage(event) {
      const frame = new Uint8Array(event.data);
      if (Wire.is(frame, Wire.HELLO)) {
        onHello(Wire.hello(frame));
      } else if (direct && direct.onPanelFrame(frame)) {
        // the direct channel's answer or end
      } else if (Wire.is(frame, Wire.LEDS)) {
        view.leds(frame.slice(1));
      } else if (Wire.is(frame, Wire.INPUTS)) {
        view.inputs(Wire.inputs(frame));
      } else if (Wire.is(frame, Wire.HEARTBEAT_ECHO)) {
        const started = sentAt.get(Wire.heartbeatSequence(frame));
        sentAt.clear();
        lastEchoAt = listeningSince = env.now();
        const roundTrip = started === undefined ? '' : `${Math.round(env.now() - started)} ms`;
        if (late) {
          // The panel let go of everything while the page was silent: all again.
          late = false;
          recovered();
          playing(roundTrip);
          lastState = '';
          sendState(true);
        } else if (started !== undefined) {
          playing(roundTrip);
        }
      }
    }

    function stopTimers() {
      if (direct) direct.stop();
      env.clearInterval(heartbeatTimer);
      repeatClock.run(false);
      env.clearTimeout(greetingTimer);
    }
    // The socket let go without a word to this page: its close would be no news.
    function dropSocket(reason) {
      connected = false;
      stopTimers();
      socket.onmessage = socket.onclose = null;
      try { socket.close(1000, reason); } catch (e) { /* closing already */ }
      socket = null;
    }
    // Echoes silent too long: the connection may come back only after TCP's
    // next try, seconds away; a new one is sought at once.
    function giveUp(text) {
      lostAt = env.now();
      leave('no answer');
      retry(text);
    }
    function onClose(event) {
      const wasConnected = connected;
      connected = false;
      stopTimers();
      socket = null;
      if (wasConnected && lostAt === null) lostAt = env.now();
      // What the panel last said about its inputs is no longer known.
      view.inputs(null);
      if (env.hidden()) return;
      if (event.code === Wire.CLOSE_IN_USE) {
        if (lostAt !== null && env.now() - lostAt < Connection.RECOVERY_MS) {
          retry('In use');
          return;
        }
        view.status('refused', 'In use');
        view.notice('The panel is in use', `${event.reason}. This page tries again every few seconds.`);
        retryTimer = env.setTimeout(connect, Connection.IN_USE_RETRY_MS);
        return;
      }
      // Refused before it began (a stale code among the reasons) or lost: asked again.
      if (!wasConnected && event.code === Wire.CLOSE_ABNORMAL) retry('Cannot connect');
      else retry(event.reason ? `Disconnected: ${event.reason}` : 'Disconnected');
    }
    // How long a new connection may take to be greeted: a few times what the
    // last one took, so that a slow network is not given up on.
    let lastGreetingMs = null, connectStartedAt = 0;
    const greetingLimit = () => (lastGreetingMs === null ? 4 * Connection.GREETING_LIMIT_MS
      : Math.max(Connection.GREETING_LIMIT_MS, 4 * lastGreetingMs));
    function connect() {
      env.clearTimeout(retryTimer);
      if (env.hidden() || givenUp || socket) return;
      view.status(lostAt === null ? 'connecting' : 'lost', lostAt === null ? 'Connecting…' : 'Reconnecting…');
      connectStartedAt = env.now();
      socket = new env.WebSocket(socketUrl);
      socket.binaryType = 'arraybuffer';
      socket.onmessage = onMessage;
      socket.onclose = onClose;
      greetingTimer = env.setTimeout(() => {
        dropSocket('no answer');
        retry('No answer');
      }, greetingLimit());
    }

    // Lets go of everything at the panel and closes, as a page going away does.
    function leave(reason) {
      if (!socket) return;
      if (connected) send(Wire.single(Wire.RELEASE));
      dropSocket(reason);
      view.inputs(null);
    }

    return { connect, leave, send, sendState, isConnected: () => connected };
  },
};
module.exports = Connection;
