// The controller page, wired together: the touches (touch_input.js) and
// the buttons (buttons.js) go to the panel over the connection
// (connection.js), its LED frames colour the slider (led_view.js), the
// settings (settings.js) shape all of them, and the screen is kept on
// (screen_wake.js). Everything is let go when the page is hidden, rotated
// to where it cannot play, or laid out anew. The build runs it once, after
// every module it requires is in place.
const Wire = require('./wire.js');
const SliderGeometry = require('./slider_geometry.js');
const PanelSettings = require('./settings.js');
const Connection = require('./connection.js');
const TouchInput = require('./touch_input.js');
const LedView = require('./led_view.js');
const Buttons = require('./buttons.js');
const ScreenWake = require('./screen_wake.js');
const DirectChannel = require('./direct_channel.js');

{
  const MIN_CELL_PX = 36;  // a fingertip: narrower columns do not play
  const $ = (id) => document.getElementById(id);
  const code = new URLSearchParams(location.search).get('code') || '';

  // The one set of timers every part of the page is given.
  const timers = {
    setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (t) => clearTimeout(t),
    setInterval: (fn, ms) => setInterval(fn, ms), clearInterval: (t) => clearInterval(t),
    now: () => performance.now(), frame: (fn) => requestAnimationFrame(fn),
  };

  let settings = PanelSettings.load(localStorage), view = null;
  const current = () => settings;
  const play = $('play'), slider = $('slider'), air = $('air');

  // kind "connected" while frames reach the game, "again" for a few seconds
  // after they reach it again (its word shows at every width); anything else
  // ("connecting", "lost", "refused", or frames not reaching it) draws the
  // play area inactive under a banner with the whole story, and the bar
  // keeps a short word.
  const SHORT_STATUS = { lost: 'Not connected', late: 'Not reaching the game' };
  const REACHING = ['connected', 'again'];
  function setStatus(kind, text, detail = '') {
    const reaching = REACHING.includes(kind);
    $('status').className = 'status ' + kind;
    $('status').title = [text, detail].filter(Boolean).join(': ');
    $('status-text').textContent = SHORT_STATUS[kind] || text;
    $('status-detail').textContent = reaching ? detail : '';
    play.classList.toggle('inactive', !reaching);
    $('link-banner').hidden = reaching;
    $('link-banner-title').textContent = text;
    $('link-banner-text').textContent = reaching ? '' : `${detail ? `${detail}. ` : ''}Nothing you touch reaches the game.`;
    if (view) view.active(reaching);
  }
  function showNotice(title, text) {
    $('notice-title').textContent = title;
    $('notice-text').textContent = text;
    $('notice').hidden = !title;
  }
  // Which way the state goes: "direct" on the data channel, or "via the
  // connection" (the WebSocket), with why the channel is not in use.
  function showPath(kind, why) {
    const path = $('path');
    path.dataset.path = kind;
    path.textContent = kind === 'direct' ? 'direct' : 'via the connection';
    path.title = why;
    $('path-why').textContent = kind === 'direct' ? '' : why;
  }
  // Which inputs hold something, as the panel says; null: not known (not connected).
  function showInputs(inputs) {
    $('inputs').hidden = !inputs;
    $('input-browser').classList.toggle('active', Boolean(inputs && inputs.browserHolds));
    $('keyboard-note').hidden = !(inputs && inputs.keyboardOn);
  }

  view = LedView.create(document, { slider, air, settings: current, timers });
  let connection = null, buttons = null;
  const stateFrame = () => Wire.state(touch.held().cells, touch.held().beams, buttons.held());
  const touch = TouchInput.create({
    play, slider, air, settings: current,
    onChange(held) {
      if (connection) connection.sendState();  // first the panel, then the screen
      view.pressed(held);
    },
    vibrate: (ms) => { if (navigator.vibrate) navigator.vibrate(ms); },
    observeResize(measure) {
      new ResizeObserver(measure).observe(play);
      window.addEventListener('resize', measure);
    },
  });
  connection = Connection.create({
    socketUrl: `ws://${location.host}/ws?code=${encodeURIComponent(code)}`,
    pageUrl: location.href,
    env: { ...timers, WebSocket, fetch: (...a) => fetch(...a), hidden: () => document.hidden, Worker: window.Worker, Blob, URL },
    view: {
      status: (kind, text, detail) => {
        setStatus(kind, text, detail);
        if (REACHING.includes(kind) && !detail) wake.start();
      },
      notice: showNotice, leds: (bytes) => view.leds(bytes), inputs: showInputs,
    },
    currentState: () => stateFrame(),
    makeDirect: (signal, fellBack) => DirectChannel.create({
      env: { ...timers, RTCPeerConnection: window.RTCPeerConnection, Worker: window.Worker, Blob, URL },
      view: { path: showPath },
      signal, currentState: () => stateFrame(), fellBack,
    }),
  });

  // ---- keeping the screen on ----
  const wake = ScreenWake.create({
    nav: navigator, secure: window.isSecureContext,
    makeNoSleep: () => new window.NoSleep(),  // nosleep.js, inlined before the modules
    timers,
    view(state, reason) {
      const chip = $('wake');
      chip.hidden = state !== 'off';
      chip.title = state === 'off' ? `The screen may dim and pause the game: ${reason}. Keep it on in the device's display settings.` : '';
      document.body.dataset.wake = state + (state === 'on' ? ` ${reason}` : '');
    },
  });
  $('wake').addEventListener('click', () => showNotice('The screen may dim', $('wake').title));
  $('notice').addEventListener('click', () => { if (connection.isConnected()) showNotice(''); });
  // A finger lifted and a click are user activations; a finger put down is not.
  for (const type of ['pointerup', 'click', 'keydown']) document.addEventListener(type, () => wake.activated(), true);

  buttons = Buttons.create(document, {
    send: (frame) => connection.send(frame), sendState: () => connection.sendState(), settings: current,
    openCardSettings: () => form.open(true), timers,
  });

  function releaseEverything() {
    touch.releaseAll();
    buttons.releaseAll();
  }

  // ---- the layout: heights, air, and whether an upright screen plays ----
  function applyLayout() {
    const s = settings;
    const shares = PanelSettings.shares(s);
    play.style.setProperty('--slider-share', shares.slider);
    play.style.setProperty('--air-share', shares.air);
    play.style.setProperty('--dead-band', `${s.air ? s.deadBand : 0}px`);
    play.classList.toggle('no-air', !s.air);
    $('air-warning').hidden = !shares.airWithoutHeight;
    checkOrientation();
  }
  const columnPx = (layout, range) => Math.floor(window.innerWidth / SliderGeometry.grid(layout, range).columns);
  // Half the cells upright: in columns of two where one row would still be too narrow.
  function halfLayout() {
    const half = PanelSettings.range(PanelSettings.normalise({ range: 'left' }));
    const fits = (layout) => columnPx(layout, half) >= MIN_CELL_PX;
    if (fits(settings.layout)) return settings.layout;
    return fits('columns') ? 'columns' : undefined;
  }
  function checkOrientation() {
    const { columns } = SliderGeometry.grid(settings.layout, PanelSettings.range(settings));
    const upright = window.innerHeight > window.innerWidth;
    const width = columnPx(settings.layout, PanelSettings.range(settings));
    const tooNarrow = upright && width < MIN_CELL_PX;
    const rotate = $('rotate');
    if (tooNarrow && rotate.hidden) releaseEverything();
    rotate.hidden = !tooNarrow;
    $('rotate-reason').textContent = tooNarrow
      ? `Held upright, each of the ${columns} columns of cells would be ${width} px wide; a fingertip needs ${MIN_CELL_PX}.` : '';
    const half = tooNarrow ? halfLayout() : undefined;
    $('rotate-half').hidden = !half;
    $('rotate-half-note').textContent = half && half !== settings.layout ? 'The cells then come in columns of two.' : '';
  }
  // Half the slider on this device, kept in its settings (Settings gives all 32 back).
  function useHalf(range) {
    settings = PanelSettings.normalise({ ...settings, range, layout: halfLayout() });
    PanelSettings.save(localStorage, settings);
    rebuild();
  }
  $('rotate-left').addEventListener('click', () => useHalf('left'));
  $('rotate-right').addEventListener('click', () => useHalf('right'));
  window.addEventListener('resize', checkOrientation);
  if (screen.orientation) screen.orientation.addEventListener('change', () => { releaseEverything(); checkOrientation(); });

  function rebuild() {
    view.build();
    applyLayout();
    touch.layoutChanged();
    buttons.showMode();
  }
  const form = PanelSettings.form(document, {
    current,
    onOpen: releaseEverything,
    onSaved(next) {
      settings = next;
      PanelSettings.save(localStorage, settings);
      rebuild();
    },
  });

  // A page in the background lets go of everything and disconnects; it
  // connects again when it comes back.
  function goAway() {
    releaseEverything();
    connection.leave('page hidden');
    wake.stop();
    setStatus('connecting', 'Paused in the background');
  }
  // A network the device says is back is tried at once.
  window.addEventListener('online', () => connection.connect());
  document.addEventListener('visibilitychange', () => { if (document.hidden) goAway(); else connection.connect(); });
  window.addEventListener('pagehide', goAway);
  window.addEventListener('blur', () => { if (touch.fingers()) touch.releaseAll(); });

  // ---- full screen ----
  const fullscreenButton = $('fullscreen');
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;
  fullscreenButton.addEventListener('click', async () => {
    try {
      if (document.fullscreenElement) { await document.exitFullscreen(); return; }
      await document.documentElement.requestFullscreen({ navigationUI: 'hide' });
      if (screen.orientation && screen.orientation.lock) await screen.orientation.lock('landscape').catch(() => {});
    } catch (e) { /* not allowed here: the page works as it is */ }
  });

  // Nothing a finger does may scroll, zoom or open a menu.
  document.addEventListener('contextmenu', (event) => event.preventDefault());
  document.addEventListener('touchmove', (event) => { if (!event.target.closest('.panel')) event.preventDefault(); }, { passive: false });
  document.addEventListener('gesturestart', (event) => event.preventDefault());
  document.addEventListener('dblclick', (event) => event.preventDefault());

  rebuild();
  if (!code) setStatus('refused', 'No pairing code');
  else connection.connect();
}
