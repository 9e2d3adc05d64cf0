// The page's settings, kept in this browser: their defaults, the limits a
// stored or typed value is brought within, and the settings form.
const Wire = require('./wire.js');
const LedColours = require('./led_colours.js');
const CardIds = require('./card_ids.js');

const LAST_CELL = Wire.CELLS - 1, HALF = Wire.CELLS / 2;
const PanelSettings = {
  STORAGE_KEY: 'kestrova-panel.settings',
  RANGES: { all: [0, LAST_CELL], left: [0, HALF - 1], right: [HALF, LAST_CELL] },
  defaults: {
    layout: 'columns', cell0: 'left', pressure: 128, devicePressure: false,
    // Heights as per cent of the play area; the dead band in CSS pixels.
    air: true, sliderHeight: 60, airHeight: 40, deadBand: 12,
    range: 'all', first: 0, last: LAST_CELL,
    ledOrder: 'rgb', ledReversed: false, ledReading: 'cells', ledBrightness: 100,
    vibrate: true, slideTick: true, instantButtons: false,
    cardKind: 0, aimeId: '', felicaId: '',
  },

  // Every value of the right kind and within its limits; anything else the default.
  normalise(raw) {
    const d = PanelSettings.defaults;
    const given = raw && typeof raw === 'object' ? raw : {};
    const pick = (name, allowed) => (allowed.includes(given[name]) ? given[name] : d[name]);
    const whole = (name, low, high) => {
      const value = Number(given[name]);
      return Number.isFinite(value) && given[name] !== '' && given[name] !== null ? Math.max(low, Math.min(high, Math.round(value))) : d[name];
    };
    const flag = (name) => (typeof given[name] === 'boolean' ? given[name] : d[name]);
    const text = (name) => (typeof given[name] === 'string' ? given[name] : d[name]);
    const s = {
      layout: pick('layout', ['columns', 'row']), cell0: pick('cell0', ['left', 'right']),
      pressure: whole('pressure', 1, 255), devicePressure: flag('devicePressure'),
      air: flag('air'), sliderHeight: whole('sliderHeight', 20, 100), airHeight: whole('airHeight', 0, 80),
      deadBand: whole('deadBand', 0, 60),
      range: pick('range', ['all', 'left', 'right', 'custom']), first: whole('first', 0, LAST_CELL), last: whole('last', 0, LAST_CELL),
      ledOrder: pick('ledOrder', ['rgb', 'rbg', 'grb', 'gbr', 'brg', 'bgr']), ledReversed: flag('ledReversed'),
      ledReading: pick('ledReading', ['cells', 'keys']), ledBrightness: whole('ledBrightness', 10, 100),
      vibrate: flag('vibrate'), slideTick: flag('slideTick'), instantButtons: flag('instantButtons'),
      cardKind: pick('cardKind', [0, 1]), aimeId: text('aimeId'), felicaId: text('felicaId'),
    };
    if (s.first > s.last) [s.first, s.last] = [s.last, s.first];
    if (s.range !== 'custom') [s.first, s.last] = PanelSettings.RANGES[s.range];
    return s;
  },

  range(settings) { return { first: settings.first, last: settings.last }; },

  // The play area's shares, per cent, as drawn. The slider and the air share
  // it and the air is drawn in what the slider leaves, but the air's stored
  // height is kept, so that a slider made shorter again gets its air back.
  // Air off: the slider takes the air's share too. airWithoutHeight: the air
  // is on but nothing is left to draw it in.
  shares(settings) {
    const air = Math.min(settings.airHeight, 100 - settings.sliderHeight);
    const slider = settings.air ? settings.sliderHeight : settings.sliderHeight + air;
    const drawnAir = settings.air ? air : 0;
    return { slider, air: drawnAir, above: 100 - slider - drawnAir, airWithoutHeight: settings.air && drawnAir === 0 };
  },

  load(storage) {
    try { return PanelSettings.normalise(JSON.parse(storage.getItem(PanelSettings.STORAGE_KEY) || '{}')); } catch (e) { return PanelSettings.normalise({}); }
  },
  save(storage, settings) {
    try { storage.setItem(PanelSettings.STORAGE_KEY, JSON.stringify(settings)); } catch (e) { /* private mode */ }
  },

  // The settings form: filled from `settings` when opened, read back on Done.
  // onSaved(settings) gets the new settings; onOpen() runs first (to let go
  // of everything held).
  form(doc, { current, onSaved, onOpen }) {
    const $ = (id) => doc.getElementById(id);
    const fields = {
      layout: $('set-layout'), cell0: $('set-cell0'), pressure: $('set-pressure'), devicePressure: $('set-device-pressure'),
      air: $('set-air'), sliderHeight: $('set-slider-height'), airHeight: $('set-air-height'), deadBand: $('set-dead-band'),
      range: $('set-range'), first: $('set-first'), last: $('set-last'),
      ledOrder: $('set-led-order'), ledDirection: $('set-led-direction'), ledReading: $('set-led-reading'),
      ledBrightness: $('set-led-brightness'), vibrate: $('set-vibrate'), slideTick: $('set-slide-tick'), instantButtons: $('set-instant'),
      cardKind: $('set-card-kind'), cardId: $('set-card-id'),
    };
    LedColours.ORDERS.forEach((order) => {
      const option = doc.createElement('option');
      option.value = order;
      option.textContent = order.toUpperCase().split('').join(', ');
      fields.ledOrder.appendChild(option);
    });
    const cardText = (s, kind) => (kind === CardIds.AIME ? s.aimeId : s.felicaId);
    function cardHint() {
      const kind = Number(fields.cardKind.value);
      const text = fields.cardId.value;
      const ok = kind === CardIds.AIME ? CardIds.isAime(text) : CardIds.isFelica(text);
      const hint = $('card-hint');
      hint.textContent = ok ? 'Kept in this browser only.'
        : (kind === CardIds.AIME ? 'An Aime ID is 20 digits, 0 to 9.' : 'A FeliCa IDm is 16 hex digits, 0 to 9 and A to F.');
      hint.classList.toggle('bad', !ok && text !== '');
    }
    function rangeFields() {
      const custom = fields.range.value === 'custom';
      fields.first.disabled = fields.last.disabled = !custom;
      if (!custom) [fields.first.value, fields.last.value] = PanelSettings.RANGES[fields.range.value];
    }
    function airFields() {
      fields.airHeight.disabled = fields.deadBand.disabled = !fields.air.checked;
      const typed = PanelSettings.normalise({ air: fields.air.checked, sliderHeight: fields.sliderHeight.value, airHeight: fields.airHeight.value });
      const { air, airWithoutHeight } = PanelSettings.shares(typed);
      const hint = $('air-hint');
      hint.hidden = !airWithoutHeight && !(typed.air && air < typed.airHeight);
      hint.textContent = airWithoutHeight ? `The air is on but has no height: the slider takes ${typed.sliderHeight} % of the screen. Lower the slider or turn the air off.`
        : `The air is drawn ${air} % high: the slider leaves no more. Its ${typed.airHeight} % comes back when the slider is lower.`;
    }
    function open(forCard) {
      onOpen();
      const s = current();
      for (const name of ['layout', 'cell0', 'pressure', 'sliderHeight', 'airHeight', 'deadBand', 'range', 'first', 'last',
        'ledOrder', 'ledReading', 'ledBrightness']) fields[name].value = s[name];
      for (const name of ['devicePressure', 'air', 'vibrate', 'slideTick', 'instantButtons']) fields[name].checked = s[name];
      fields.ledDirection.value = s.ledReversed ? 'reversed' : 'forward';
      fields.cardKind.value = String(s.cardKind);
      fields.cardId.value = cardText(s, s.cardKind);
      cardHint();
      rangeFields();
      airFields();
      $('settings').hidden = false;
      if (forCard) fields.cardId.focus();
    }
    fields.cardKind.addEventListener('change', () => {
      fields.cardId.value = cardText(current(), Number(fields.cardKind.value));
      cardHint();
    });
    fields.cardId.addEventListener('input', cardHint);
    fields.range.addEventListener('change', rangeFields);
    for (const name of ['air', 'sliderHeight', 'airHeight']) fields[name].addEventListener('input', airFields);
    fields.air.addEventListener('change', airFields);
    $('card-generate').addEventListener('click', () => {
      fields.cardId.value = Number(fields.cardKind.value) === CardIds.AIME ? CardIds.randomAime() : CardIds.randomFelica();
      cardHint();
    });
    $('settings-open').addEventListener('click', () => open(false));
    $('settings-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const s = { ...current() };
      for (const name of ['layout', 'cell0', 'range', 'ledOrder', 'ledReading']) s[name] = fields[name].value;
      for (const name of ['pressure', 'sliderHeight', 'airHeight', 'deadBand', 'first', 'last', 'ledBrightness']) s[name] = fields[name].value;
      for (const name of ['devicePressure', 'air', 'vibrate', 'slideTick', 'instantButtons']) s[name] = fields[name].checked;
      s.ledReversed = fields.ledDirection.value === 'reversed';
      s.cardKind = Number(fields.cardKind.value);
      const id = CardIds.normalise(fields.cardId.value);
      if (s.cardKind === CardIds.AIME) s.aimeId = CardIds.isAime(id) ? id : s.aimeId;
      else s.felicaId = CardIds.isFelica(id) ? id.toUpperCase() : s.felicaId;
      $('settings').hidden = true;
      onSaved(PanelSettings.normalise(s));
    });
    return { open };
  },
};
module.exports = PanelSettings;
