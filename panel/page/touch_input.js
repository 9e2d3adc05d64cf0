// Fingers on the slider and in the air become cell pressures and blocked
// beams. Where the slider and the air are is read again only when the
// layout changes, so a touch costs no layout work before its frame goes out;
// a layout change lets go of every finger, since what it pressed has moved.
const Wire = require('./wire.js');
const SliderGeometry = require('./slider_geometry.js');
const PanelSettings = require('./settings.js');

const TouchInput = {
  VIBRATE_MS: 15,
  // A shorter tick as a sliding finger enters a cell it did not press.
  TICK_MS: 8,

  pressureOf(pointer, settings) {
    if (settings.devicePressure && pointer.type !== 'mouse' && pointer.pressure > 0 && pointer.pressure !== 0.5) {
      return Math.max(1, Math.min(255, Math.round(pointer.pressure * 255)));
    }
    return Math.max(1, Math.min(255, settings.pressure | 0));
  },

  // What the fingers press: {cells: 32 pressures, beams: 6 booleans}.
  // Boxes: {slider, air}, each {left, top, right, width, height}.
  levels(pointers, boxes, settings) {
    const cells = new Uint8Array(Wire.CELLS);
    const beams = new Array(Wire.BEAMS).fill(false);
    const { slider, air } = boxes;
    const range = PanelSettings.range(settings);
    for (const pointer of pointers) {
      const under = SliderGeometry.cellsUnder(pointer.x - slider.left, pointer.y - slider.top, slider.width, slider.height,
        settings.layout, settings.cell0, range);
      const pressure = TouchInput.pressureOf(pointer, settings);
      for (const cell of under) cells[cell] = Math.max(cells[cell], pressure);
      if (settings.air && under.length === 0 && air.height > 0) {
        const band = SliderGeometry.beamsUnder(pointer.y - air.top, air.height);
        const inside = pointer.x >= air.left && pointer.x < air.right;
        if (band >= 0 && inside) for (let k = 0; k <= band; k++) beams[k] = true;
      }
    }
    return { cells, beams };
  },

  // onChange({cells, beams}) after every change; vibrate(ms) where offered.
  create({ play, slider, air, settings, onChange, vibrate, observeResize }) {
    const pointers = new Map();  // pointerId -> {x, y, pressure, type}
    let boxes = null, held = { cells: new Uint8Array(Wire.CELLS), beams: new Array(Wire.BEAMS).fill(false) };

    const boxOf = (element) => {
      const box = element.getBoundingClientRect();
      return { left: box.left, top: box.top, right: box.right, width: box.width, height: box.height };
    };
    function measure() {
      const next = { slider: boxOf(slider), air: boxOf(air) };
      const moved = boxes && JSON.stringify(next) !== JSON.stringify(boxes);
      boxes = next;
      if (moved && pointers.size) releaseAll();
    }
    function recompute() {
      if (!boxes) measure();
      held = TouchInput.levels(pointers.values(), boxes, settings());
      onChange(held);
    }
    function releaseAll() {
      pointers.clear();
      recompute();
    }
    const pressesSomething = () => held.cells.some((v) => v > 0) || held.beams.some((b) => b);
    const track = (event) => pointers.set(event.pointerId,
      { x: event.clientX, y: event.clientY, pressure: event.pressure, type: event.pointerType });
    // The cells one finger presses, as a set.
    const cellsOf = (pointer) => new Set(TouchInput.levels([pointer], boxes, settings()).cells
      .reduce((cells, level, cell) => (level ? [...cells, cell] : cells), []));

    play.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      try { play.setPointerCapture(event.pointerId); } catch (e) { /* already gone */ }
      const before = JSON.stringify(held);
      track(event);
      recompute();
      if (settings().vibrate && pressesSomething() && JSON.stringify(held) !== before) vibrate(TouchInput.VIBRATE_MS);
    });
    // A finger let go by a layout change stays let go until it is lifted.
    play.addEventListener('pointermove', (event) => {
      const before = pointers.get(event.pointerId);
      if (!before) return;
      track(event);
      recompute();
      if (settings().slideTick && boxes) {
        const was = cellsOf(before);
        if ([...cellsOf(pointers.get(event.pointerId))].some((cell) => !was.has(cell))) vibrate(TouchInput.TICK_MS);
      }
    });
    const lift = (event) => { if (pointers.delete(event.pointerId)) recompute(); };
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach((type) => play.addEventListener(type, lift));
    observeResize(measure);

    return {
      releaseAll,
      // After the slider was built anew: the old boxes say nothing.
      layoutChanged() { boxes = null; if (pointers.size) releaseAll(); },
      held: () => held,
      fingers: () => pointers.size,
    };
  },
};
module.exports = TouchInput;
