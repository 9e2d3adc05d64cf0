// Keeps the screen on while the page plays: the Screen Wake Lock API where
// the page is a secure context (localhost is, http://192.168.x.x is not),
// else nosleep.js, which plays a tiny muted looping video and needs a
// touch to start it. view(state, reason) hears: "on" (how), "waiting" (for
// a touch), "off" (neither works, and why), "stopped".
const ScreenWake = {
  START_LIMIT_MS: 3000,  // a video that has not started by then will not (its source refused)

  create({ nav, secure, makeNoSleep, view, timers }) {
    let lock = null, noSleep = null, wanted = false, state = 'stopped';
    const tell = (next, reason) => { state = next; view(next, reason); };

    function startVideo() {
      if (!noSleep) {
        try { noSleep = makeNoSleep(); } catch (e) { tell('off', 'this browser cannot play the keep-awake video'); return; }
      }
      if (noSleep.isEnabled || state === 'starting') return;
      state = 'starting';
      const fail = (why) => { if (wanted && state === 'starting') tell('off', `the keep-awake video does not play here (${why})`); };
      timers.setTimeout(() => fail('it did not start'), ScreenWake.START_LIMIT_MS);
      noSleep.enable().then(() => {
        if (!wanted) { noSleep.disable(); return; }
        if (state === 'starting' || state === 'off') tell('on', 'video');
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
      // Every touch: the video may start only inside one.
      touch() { if (wanted && state === 'waiting') startVideo(); },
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
