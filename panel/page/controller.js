// The controller page: touches on the slider and in the air become the
// panel's state messages, the buttons its events, and the panel's LED
// frames colour the cells. Everything is let go when the page is hidden.
(() => {
  'use strict';
  const HEARTBEAT_MS = 250;
  const HOLD_MS = 1000;       // test and service need a long press
  const CARD_MS = 3000;       // how long a tapped card stays at the reader
  const MIN_SEND_GAP_MS = 4;  // state frames at most 250 a second
  const RETRY_MS = 1500;
  const SETTINGS_KEY = 'kestrova-panel.settings';
  const CLOSE_SILENT = 4000, CLOSE_IN_USE = 4001;

  const code = new URLSearchParams(location.search).get('code') || '';
  const $ = (id) => document.getElementById(id);

  // ---- settings, kept in this browser ----
  const defaults = {
    layout: 'columns', cell0: 'left', pressure: 128, devicePressure: false, air: true,
    ledOrder: 'rgb', ledReversed: false, cardKind: CardIds.AIME, aimeId: '', felicaId: '',
  };
  let settings = { ...defaults };
  try { settings = { ...defaults, ...JSON.parse(localStorage.getItem(SETTINGS_KEY) || '{}') }; } catch (e) { /* keep defaults */ }
  const saveSettings = () => { try { localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings)); } catch (e) { /* private mode */ } };

  // ---- the slider and the air ----
  const slider = $('slider'), air = $('air'), play = $('play');
  let cellElements = [];
  function buildSlider() {
    const { columns, rows } = SliderGeometry.grid(settings.layout);
    slider.innerHTML = '';
    slider.style.gridTemplateColumns = `repeat(${columns}, 1fr)`;
    slider.style.gridTemplateRows = `repeat(${rows}, 1fr)`;
    cellElements = new Array(32);
    for (let row = 0; row < rows; row++) {
      for (let column = 0; column < columns; column++) {
        const cell = SliderGeometry.cellAt(column, row, settings.layout, settings.cell0);
        const element = document.createElement('div');
        element.className = 'cell';
        element.dataset.cell = cell;
        element.textContent = cell;
        element.style.gridColumn = column + 1;
        element.style.gridRow = row + 1;
        slider.appendChild(element);
        cellElements[cell] = element;
      }
    }
    air.innerHTML = '';
    for (let band = 0; band < SliderGeometry.BANDS; band++) {
      const element = document.createElement('div');
      element.className = 'band';
      element.textContent = band === 0 ? 'AIR' : '';
      air.appendChild(element);  // column-reverse: band 0 at the bottom
    }
    air.classList.toggle('off', !settings.air);
    sliderBox = null;
    paintLeds();
  }

  // ---- what is held ----
  const pointers = new Map();  // pointerId -> {x, y, pressure, type}
  const buttons = { test: false, service: false };
  let cells = new Uint8Array(32), beams = new Array(6).fill(false);

  function pressureOf(pointer) {
    if (settings.devicePressure && pointer.type !== 'mouse' && pointer.pressure > 0 && pointer.pressure !== 0.5) {
      return Math.max(1, Math.min(255, Math.round(pointer.pressure * 255)));
    }
    return Math.max(1, Math.min(255, settings.pressure | 0));
  }

  // Where the slider and the air are, read again only when the layout
  // changes, so a touch costs no layout work before its frame goes out.
  let sliderBox = null, airBox = null;
  const measure = () => { sliderBox = slider.getBoundingClientRect(); airBox = air.getBoundingClientRect(); };
  new ResizeObserver(measure).observe(play);
  window.addEventListener('resize', measure);

  function recompute() {
    const next = new Uint8Array(32);
    const nextBeams = new Array(6).fill(false);
    if (!sliderBox) measure();
    for (const pointer of pointers.values()) {
      const x = pointer.x - sliderBox.left, y = pointer.y - sliderBox.top;
      const under = SliderGeometry.cellsUnder(x, y, sliderBox.width, sliderBox.height, settings.layout, settings.cell0);
      const pressure = pressureOf(pointer);
      for (const cell of under) next[cell] = Math.max(next[cell], pressure);
      if (settings.air && under.length === 0) {
        const band = SliderGeometry.beamsUnder(pointer.y - airBox.top, airBox.height);
        const inside = pointer.x >= airBox.left && pointer.x < airBox.right;
        if (band >= 0 && inside) for (let k = 0; k <= band; k++) nextBeams[k] = true;
      }
    }
    cells = next;
    beams = nextBeams;
    sendState();  // first the panel, then the screen
    for (let i = 0; i < 32; i++) cellElements[i].classList.toggle('pressed', cells[i] > 0);
    Array.from(air.children).forEach((band, k) => band.classList.toggle('blocked', beams[k]));
  }

  function track(event) {
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY, pressure: event.pressure, type: event.pointerType });
  }
  play.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    try { play.setPointerCapture(event.pointerId); } catch (e) { /* already gone */ }
    track(event);
    recompute();
  });
  play.addEventListener('pointermove', (event) => {
    if (!pointers.has(event.pointerId)) return;
    track(event);
    recompute();
  });
  const lift = (event) => { if (pointers.delete(event.pointerId)) recompute(); };
  ['pointerup', 'pointercancel', 'lostpointercapture'].forEach((type) => play.addEventListener(type, lift));

  // ---- the connection ----
  let socket = null, connected = false, heartbeatTimer = 0, sequence = 0, sentAt = new Map();
  let lastState = '', lastSendTime = -1e9, sendTimer = 0, retryTimer = 0, given_up = false;

  // Which inputs reach the game now, so a player sees that a key reaches the slider.
  function showInputs(inputs) {
    $('inputs').hidden = false;
    $('input-keys').classList.toggle('off', !inputs.keyboardOn);
    $('input-keys').classList.toggle('active', inputs.keysHold);
    $('input-browser').classList.toggle('active', inputs.browserHolds);
  }

  function setStatus(kind, text) {
    $('status').className = 'status ' + kind;
    $('status-text').textContent = text;
  }
  function showNotice(title, text) {
    $('notice-title').textContent = title;
    $('notice-text').textContent = text;
    $('notice').hidden = !title;
  }

  function send(frame) {
    if (connected && socket.readyState === WebSocket.OPEN) socket.send(frame);
  }
  function sendState(force) {
    const frame = Wire.state(cells, beams, buttons);
    const key = frame.join(',');
    if (!force && key === lastState) return;
    const wait = lastSendTime + MIN_SEND_GAP_MS - performance.now();
    if (!force && wait > 0) {
      if (!sendTimer) sendTimer = setTimeout(() => { sendTimer = 0; sendState(); }, wait);
      return;
    }
    if (!connected) return;
    lastState = key;
    lastSendTime = performance.now();
    send(frame);
  }

  function connect() {
    clearTimeout(retryTimer);
    if (document.hidden || given_up) return;
    setStatus('connecting', 'Connecting…');
    socket = new WebSocket(`ws://${location.host}/ws?code=${encodeURIComponent(code)}`);
    socket.binaryType = 'arraybuffer';
    socket.onmessage = (event) => {
      const frame = new Uint8Array(event.data);
      if (frame[0] === Wire.HELLO) {
        connected = true;
        showNotice('');
        setStatus('connected', 'Connected');
        lastState = '';
        sendState(true);
        heartbeatTimer = setInterval(heartbeat, HEARTBEAT_MS);
        heartbeat();
      } else if (frame[0] === Wire.LEDS && frame.length === 1 + Wire.LED_BYTES) {
        leds = frame.slice(1);
        paintLeds();
      } else if (frame[0] === Wire.INPUTS && frame.length === 2) {
        showInputs(Wire.inputs(frame));
      } else if (frame[0] === Wire.HEARTBEAT_ECHO && frame.length === 5) {
        const started = sentAt.get(Wire.heartbeatSequence(frame));
        sentAt.clear();
        if (started !== undefined) setStatus('connected', `Connected · ${Math.round(performance.now() - started)} ms`);
      }
    };
    socket.onclose = (event) => {
      const wasConnected = connected;
      connected = false;
      clearInterval(heartbeatTimer);
      socket = null;
      if (document.hidden) return;
      if (event.code === CLOSE_IN_USE) {
        setStatus('refused', 'In use');
        showNotice('The panel is in use', `${event.reason}. This page tries again every few seconds.`);
        retryTimer = setTimeout(connect, 3 * RETRY_MS);
        return;
      }
      if (!wasConnected && event.code === 1006) {
        // Refused before it began: a stale code gets 403 for the page too.
        fetch(location.href, { method: 'HEAD', cache: 'no-store' }).then((answer) => {
          if (answer.status === 403) {
            given_up = true;
            setStatus('refused', 'Refused: wrong code');
            showNotice('This page\u2019s pairing code is not valid',
              'The panel draws a new code each time it starts. Open the URL it prints now, or scan its QR code again.');
          } else {
            retry('Cannot connect');
          }
        }, () => retry('Panel not reachable'));
        return;
      }
      retry(event.reason ? `Disconnected: ${event.reason}` : 'Disconnected');
    };
  }
  function retry(text) {
    setStatus('lost', `${text} — retrying`);
    retryTimer = setTimeout(connect, RETRY_MS);
  }
  function heartbeat() {
    sequence = (sequence + 1) >>> 0;
    sentAt.set(sequence, performance.now());
    send(Wire.heartbeat(sequence));
  }

  // A page in the background lets go of everything and disconnects; it
  // connects again when it comes back.
  function releaseEverything() {
    pointers.clear();
    holds.forEach((hold) => hold.cancel());
    endCard(true);
    cells = new Uint8Array(32);
    beams = new Array(6).fill(false);
    recompute();
  }
  function goAway() {
    releaseEverything();
    if (socket) {
      if (connected) send(Wire.single(Wire.RELEASE));
      connected = false;
      try { socket.close(1000, 'page hidden'); } catch (e) { /* closing already */ }
    }
    setStatus('connecting', 'Paused in the background');
  }
  document.addEventListener('visibilitychange', () => { if (document.hidden) goAway(); else connect(); });
  window.addEventListener('pagehide', goAway);
  window.addEventListener('blur', () => { if (pointers.size) { pointers.clear(); recompute(); } });

  // ---- LEDs ----
  let leds = new Uint8Array(Wire.LED_BYTES), paintPending = false;
  function paintLeds() {
    if (paintPending) return;
    paintPending = true;
    requestAnimationFrame(() => {
      paintPending = false;
      const colours = LedColours.cellColours(leds, settings.ledOrder, settings.ledReversed);
      for (let i = 0; i < 32; i++) if (cellElements[i]) cellElements[i].style.backgroundColor = colours[i];
    });
  }

  // ---- buttons ----
  function pressable(element, onDown, onUp) {
    element.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      try { element.setPointerCapture(event.pointerId); } catch (e) { /* gone */ }
      onDown();
    });
    const up = () => onUp && onUp();
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach((type) => element.addEventListener(type, up));
  }
  function flash(element) {
    element.classList.add('active');
    setTimeout(() => element.classList.remove('active'), 150);
  }
  pressable($('coin'), () => { flash($('coin')); send(Wire.single(Wire.COIN)); });
  pressable($('scan'), () => { flash($('scan')); send(Wire.single(Wire.SCAN)); });

  // Test and service: held only after a long press, so a stray touch does
  // not open the operator menu.
  const holds = [];
  function holdButton(element, name) {
    let timer = 0;
    const hold = {
      cancel() {
        clearTimeout(timer);
        element.classList.remove('charging', 'held');
        if (buttons[name]) { buttons[name] = false; sendState(); }
      },
    };
    holds.push(hold);
    element.style.setProperty('--hold-ms', `${HOLD_MS}ms`);
    pressable(element, () => {
      element.classList.add('charging');
      timer = setTimeout(() => {
        element.classList.remove('charging');
        element.classList.add('held');
        buttons[name] = true;
        sendState();
      }, HOLD_MS);
    }, () => hold.cancel());
  }
  holdButton($('test'), 'test');
  holdButton($('service'), 'service');

  // The card: a tap holds it to the reader for a few seconds.
  let cardTimer = 0;
  function cardText() { return settings.cardKind === CardIds.AIME ? settings.aimeId : settings.felicaId; }
  function endCard(tell = true) {
    if (!cardTimer) return;
    clearTimeout(cardTimer);
    cardTimer = 0;
    $('card').classList.remove('holding', 'start');
    $('card-label').textContent = 'Card';
    if (tell) send(Wire.single(Wire.CARD_OFF));
  }
  pressable($('card'), () => {
    const bytes = CardIds.bytes(settings.cardKind, cardText());
    if (!bytes) { openSettings(true); return; }
    endCard(false);
    send(Wire.card(settings.cardKind, bytes));
    const button = $('card');
    button.style.setProperty('--card-ms', `${CARD_MS}ms`);
    button.classList.add('holding', 'start');
    requestAnimationFrame(() => requestAnimationFrame(() => button.classList.remove('start')));
    $('card-label').textContent = 'Card held';
    cardTimer = setTimeout(() => endCard(true), CARD_MS);
  });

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

  // ---- the settings form ----
  const form = {
    layout: $('set-layout'), cell0: $('set-cell0'), pressure: $('set-pressure'), devicePressure: $('set-device-pressure'),
    air: $('set-air'), ledOrder: $('set-led-order'), ledDirection: $('set-led-direction'),
    cardKind: $('set-card-kind'), cardId: $('set-card-id'),
  };
  LedColours.ORDERS.forEach((order) => {
    const option = document.createElement('option');
    option.value = order;
    option.textContent = order.toUpperCase().split('').join(', ');
    form.ledOrder.appendChild(option);
  });
  function cardHint() {
    const kind = Number(form.cardKind.value);
    const text = form.cardId.value;
    const ok = kind === CardIds.AIME ? CardIds.isAime(text) : CardIds.isFelica(text);
    const hint = $('card-hint');
    hint.textContent = ok ? 'Kept in this browser only.'
      : (kind === CardIds.AIME ? 'An Aime ID is 20 digits, 0 to 9.' : 'A FeliCa IDm is 16 hex digits, 0 to 9 and A to F.');
    hint.classList.toggle('bad', !ok && text !== '');
  }
  function openSettings(forCard) {
    releaseEverything();
    form.layout.value = settings.layout;
    form.cell0.value = settings.cell0;
    form.pressure.value = settings.pressure;
    form.devicePressure.checked = settings.devicePressure;
    form.air.checked = settings.air;
    form.ledOrder.value = settings.ledOrder;
    form.ledDirection.value = settings.ledReversed ? 'reversed' : 'forward';
    form.cardKind.value = String(settings.cardKind);
    form.cardId.value = cardText();
    cardHint();
    $('settings').hidden = false;
    if (forCard) form.cardId.focus();
  }
  form.cardKind.addEventListener('change', () => {
    const kind = Number(form.cardKind.value);
    form.cardId.value = kind === CardIds.AIME ? settings.aimeId : settings.felicaId;
    cardHint();
  });
  form.cardId.addEventListener('input', cardHint);
  $('card-generate').addEventListener('click', () => {
    form.cardId.value = Number(form.cardKind.value) === CardIds.AIME ? CardIds.randomAime() : CardIds.randomFelica();
    cardHint();
  });
  $('settings-open').addEventListener('click', () => openSettings(false));
  $('settings-form').addEventListener('submit', (event) => {
    event.preventDefault();
    settings.layout = form.layout.value;
    settings.cell0 = form.cell0.value;
    settings.pressure = Math.max(1, Math.min(255, Number(form.pressure.value) || defaults.pressure));
    settings.devicePressure = form.devicePressure.checked;
    settings.air = form.air.checked;
    settings.ledOrder = form.ledOrder.value;
    settings.ledReversed = form.ledDirection.value === 'reversed';
    settings.cardKind = Number(form.cardKind.value);
    const id = CardIds.normalise(form.cardId.value);
    if (settings.cardKind === CardIds.AIME) settings.aimeId = CardIds.isAime(id) ? id : settings.aimeId;
    else settings.felicaId = CardIds.isFelica(id) ? id.toUpperCase() : settings.felicaId;
    saveSettings();
    $('settings').hidden = true;
    buildSlider();
  });

  // Nothing a finger does may scroll, zoom or open a menu.
  document.addEventListener('contextmenu', (event) => event.preventDefault());
  document.addEventListener('touchmove', (event) => { if (!event.target.closest('.panel')) event.preventDefault(); }, { passive: false });
  document.addEventListener('gesturestart', (event) => event.preventDefault());
  document.addEventListener('dblclick', (event) => event.preventDefault());

  buildSlider();
  if (!code) {
    setStatus('refused', 'No pairing code');
  } else {
    connect();
  }
})();
