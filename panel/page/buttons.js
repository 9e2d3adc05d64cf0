// The buttons in the bar: coin and scan on a tap, test and service held
// only after a long press (or at once, when the player asked for that), and
// the card, which a tap holds to the reader for a few seconds.
const Wire = require('./wire.js');
const CardIds = require('./card_ids.js');

const Buttons = {
  HOLD_MS: 1000,   // so that a stray touch does not open the operator menu
  CARD_MS: 3000,
  NOTE_MS: 1500,   // how long a tap's note stays on its button

  create(doc, { send, sendState, settings, openCardSettings, timers }) {
    const $ = (id) => doc.getElementById(id);
    const held = { test: false, service: false };

    function pressable(element, onDown, onUp) {
      element.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        try { element.setPointerCapture(event.pointerId); } catch (e) { /* gone */ }
        onDown();
      });
      const up = () => onUp && onUp();
      ['pointerup', 'pointercancel', 'lostpointercapture'].forEach((type) => element.addEventListener(type, up));
    }
    // A short note under a button's name, and a flash, so a tap is seen to be taken.
    function note(element, text) {
      const small = element.querySelector('small');
      element.classList.add('active');
      if (small) small.textContent = text;
      timers.clearTimeout(element.noteTimer);
      element.noteTimer = timers.setTimeout(() => {
        element.classList.remove('active');
        if (small) small.textContent = small.dataset.idle;
      }, Buttons.NOTE_MS);
    }
    pressable($('coin'), () => { note($('coin'), 'inserted'); send(Wire.single(Wire.COIN)); });
    pressable($('scan'), () => { note($('scan'), 'sent'); send(Wire.single(Wire.SCAN)); });

    const holds = [];
    function holdButton(element, name) {
      let timer = 0;
      const press = () => {
        element.classList.remove('charging');
        element.classList.add('held');
        held[name] = true;
        sendState();
      };
      const hold = {
        cancel() {
          timers.clearTimeout(timer);
          element.classList.remove('charging', 'held');
          if (held[name]) { held[name] = false; sendState(); }
        },
      };
      holds.push(hold);
      element.style.setProperty('--hold-ms', `${Buttons.HOLD_MS}ms`);
      pressable(element, () => {
        if (settings().instantButtons) { press(); return; }
        element.classList.add('charging');
        timer = timers.setTimeout(press, Buttons.HOLD_MS);
      }, () => hold.cancel());
    }
    holdButton($('test'), 'test');
    holdButton($('service'), 'service');

    let cardTimer = 0;
    const card = $('card');
    function endCard(tell = true) {
      if (!cardTimer) return;
      timers.clearTimeout(cardTimer);
      cardTimer = 0;
      card.classList.remove('holding', 'start');
      $('card-note').textContent = $('card-note').dataset.idle;
      if (tell) send(Wire.single(Wire.CARD_OFF));
    }
    pressable(card, () => {
      const s = settings();
      const bytes = CardIds.bytes(s.cardKind, s.cardKind === CardIds.AIME ? s.aimeId : s.felicaId);
      if (!bytes) { openCardSettings(); return; }
      endCard(false);
      send(Wire.card(s.cardKind, bytes));
      card.style.setProperty('--card-ms', `${Buttons.CARD_MS}ms`);
      card.classList.add('holding', 'start');
      timers.frame(() => timers.frame(() => card.classList.remove('start')));
      $('card-note').textContent = 'held';
      cardTimer = timers.setTimeout(() => endCard(true), Buttons.CARD_MS);
    });

    // The hold hint reads what a press does now.
    function showMode() {
      const instant = settings().instantButtons;
      for (const id of ['test', 'service']) {
        const small = $(id).querySelector('small');
        small.dataset.idle = small.textContent = instant ? 'tap' : 'hold';
        $(id).title = instant ? 'Pressed while you touch it' : 'Hold for a second';
      }
    }
    showMode();

    return {
      held: () => held,
      showMode,
      releaseAll() { holds.forEach((hold) => hold.cancel()); endCard(true); },
    };
  },
};
module.exports = Buttons;
