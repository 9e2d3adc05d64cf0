// The slider as the player sees it: the cells of this device's range with
// their numbers, the game's LED colours under them (and the key dividers as
// thin lines between columns in the "keys" reading), which cells and beams
// are pressed, and the six air bands. While nothing reaches the game the
// view is inactive: no pressed marks and no LED colours, which would say
// the game sees what it does not.
const Wire = require('./wire.js');
const SliderGeometry = require('./slider_geometry.js');
const LedColours = require('./led_colours.js');
const PanelSettings = require('./settings.js');

const LedView = {
  create(doc, { slider, air, settings, timers }) {
    const dark = new Uint8Array(Wire.LED_BYTES);
    let cellElements = [], dividerElements = [], leds = dark, paintPending = false;
    let active = true, held = { cells: new Uint8Array(Wire.CELLS), beams: new Array(Wire.BEAMS).fill(false) };

    function build() {
      const s = settings();
      const range = PanelSettings.range(s);
      const { columns, rows } = SliderGeometry.grid(s.layout, range);
      slider.innerHTML = '';
      slider.style.gridTemplateColumns = `repeat(${columns}, 1fr)`;
      slider.style.gridTemplateRows = `repeat(${rows}, 1fr)`;
      slider.style.setProperty('--columns', columns);
      slider.classList.toggle('keys', s.ledReading === 'keys');
      cellElements = new Array(Wire.CELLS).fill(null);
      for (let row = 0; row < rows; row++) {
        for (let column = 0; column < columns; column++) {
          const cell = SliderGeometry.cellAt(column, row, s.layout, s.cell0, range);
          const element = doc.createElement('div');
          element.style.gridColumn = column + 1;
          element.style.gridRow = row + 1;
          if (cell < 0) {
            element.className = 'cell empty';
          } else {
            element.className = 'cell';
            element.dataset.cell = cell;
            const number = doc.createElement('span');
            number.className = 'number';
            number.textContent = cell;
            element.appendChild(number);
            cellElements[cell] = element;
          }
          slider.appendChild(element);
        }
      }
      // Divider k between screen columns j and j + 1, in the keys reading.
      dividerElements = new Array(LedColours.DIVIDERS).fill(null);
      if (s.ledReading === 'keys') {
        SliderGeometry.dividersBetweenColumns(s.layout, s.cell0, range).forEach((divider, j) => {
          if (divider < 0) return;
          const element = doc.createElement('div');
          element.className = 'divider';
          element.dataset.divider = divider;
          element.style.setProperty('--after-column', j + 1);
          slider.appendChild(element);
          dividerElements[divider] = element;
        });
      }
      air.innerHTML = '';
      for (let band = 0; band < SliderGeometry.BANDS; band++) {
        const element = doc.createElement('div');
        element.className = 'band';
        element.textContent = band === 0 ? 'AIR' : '';
        air.appendChild(element);  // column-reverse: band 0 at the bottom
      }
      paint();
      mark();
    }

    function mark() {
      const on = (value) => active && Boolean(value);
      cellElements.forEach((element, i) => { if (element) element.classList.toggle('pressed', on(held.cells[i] > 0)); });
      Array.from(air.children).forEach((band, k) => band.classList.toggle('blocked', on(held.beams[k])));
    }

    function paint() {
      if (paintPending) return;
      paintPending = true;
      timers.frame(() => {
        paintPending = false;
        const s = settings();
        const { cells, dividers } = LedColours.colours(active ? leds : dark,
          { reading: s.ledReading, order: s.ledOrder, reversed: s.ledReversed, brightness: s.ledBrightness });
        cellElements.forEach((element, i) => { if (element) element.style.backgroundColor = cells[i]; });
        dividerElements.forEach((element, k) => { if (element) element.style.backgroundColor = dividers[k]; });
      });
    }

    return {
      build,
      leds(bytes) { leds = bytes; paint(); },
      pressed(levels) { held = levels; mark(); },
      // Whether what the page shows reaches the game.
      active(on) {
        if (on === active) return;
        active = on;
        if (!on) leds = dark;  // the game's last colours are old news
        paint();
        mark();
      },
    };
  },
};
module.exports = LedView;
