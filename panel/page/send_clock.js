// A clock for sends that must go out while a finger is down. Chromium holds
// the page's own timers back for about 100 ms after a touch starts (a 5 ms
// timeout set at the touch ran 102 ms later), while a dedicated worker's
// timer, posting to the page, kept its 5 ms (first tick 5-6 ms after the
// touch, no gap over 6 ms). So the ticks come from a worker; where none can
// be made, from the page's own timer.
const SendClock = {
  TICK_MS: 4,

  // onTick() is called every TICK_MS while running.
  create({ env, onTick }) {
    let worker = null, timer = 0, running = false;
    try {
      const source = `let id = 0; onmessage = (e) => { clearInterval(id); if (e.data) id = setInterval(() => postMessage(0), ${SendClock.TICK_MS}); };`;
      worker = new env.Worker(env.URL.createObjectURL(new env.Blob([source], { type: 'text/javascript' })));
      worker.onmessage = () => { if (running) onTick(); };
      worker.onerror = () => { worker = null; if (running) { running = false; run(true); } };
    } catch (e) {
      worker = null;
    }
    function tickHere() {
      timer = 0;
      if (!running) return;
      onTick();
      if (running) timer = env.setTimeout(tickHere, SendClock.TICK_MS);
    }
    function run(on) {
      if (on === running) return;
      running = on;
      if (worker) worker.postMessage(on);
      else if (on) timer = env.setTimeout(tickHere, SendClock.TICK_MS);
      else { env.clearTimeout(timer); timer = 0; }
    }
    return { run, fromWorker: () => worker !== null };
  },
};
module.exports = SendClock;
