// Keeps the screen on while the page plays: the Screen Wake Lock API where
// the page is a secure context (localhost is, http://192.168.x.x is not),
// else nosleep.js, which plays a tiny looping video. A browser lets a video
// start only inside a user activation (a finger lifted, a click; a finger
// put down is none), so activated() is called on those, and a refused
// video is tried again on every later one. view(state, reason) hears: "on"
// (how), "waiting" (for a tap), "off" (not working for now, and why),
// "stopped".
const ScreenWake = {
  START_LIMIT_MS: 3000,  // a video that has not started by then will not (its source refused)

  create({ nav, secure, makeNoSleep, view, timers }) {
    let lock = null, noSleep = null, wanted = false, state = 'stopped', attempt = 0;
    const tell = (next, reason) => { state = next; view(next, reason); };

    function startVideo() {
      if (!noSleep) {
        try { noSleep = makeNoSleep(); } catch (e) { tell('off', 'this browser cannot play the keep-awake video'); return; }
      }
      if (noSleep.isEnabled || state === 'starting') return;
      state = 'starting';
      const mine = ++attempt;  // a late answer of an earlier try says nothing of this one
      const fail = (why) => {
        if (wanted && state === 'starting' && mine === attempt) tell('off', `the keep-awake video does not play here (${why})`);
      };
      timers.setTimeout(() => fail('it did not start'), ScreenWake.START_LIMIT_MS);
      noSleep.enable().then(() => {
        if (!wanted) { noSleep.disable(); return; }
        if (state === 'starting' || state === 'off' || state === 'waiting') tell('on', 'video');
      }, (error) => fail((error && error.name) || 'refused'));
    }

    return {
      // The page plays: ask for the lock, or wait for a touch to start the video.
      start() {
        wanted = true;
        if (secure && nav.wakeLock) {
          nav.wakeLock.request('screen').then((sentinel) => {
            if (!wanted) { sentinel.release(); return; }
            lock = sentinel;
            lock.addEventListener('release', () => { if (lock === sentinel) lock = null; });
            tell('on', 'wake lock');
          }, () => { if (wanted && state !== 'on') tell('waiting'); });
        } else if (!(noSleep && noSleep.isEnabled)) {
          tell('waiting');
        }
      },
      // Every user activation: the video may start only inside one, and
      // one refused, or one the browser paused, is tried again.
      activated() {
        const playing = noSleep && noSleep.isEnabled;
        if (wanted && !lock && !playing && (state === 'waiting' || state === 'off')) startVideo();
      },
      stop() {
        wanted = false;
        if (lock) { lock.release().catch(() => {}); lock = null; }
        if (noSleep && noSleep.isEnabled) noSleep.disable();
        tell('stopped');
      },
      state: () => state,
    };
  },
};
module.exports = ScreenWake;
