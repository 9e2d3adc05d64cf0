// The slider as the player sees it: the cells of this device's range with
// their numbers, the game's LED colours under them (and the key dividers as
// thin lines between columns in the "keys" reading), which cells and beams
// are pressed, and the six air bands.
const Wire = require('./wire.js');
const SliderGeometry = require('./slider_geometry.js');
const LedColours = require('./led_colours.js');
const PanelSettings = require('./settings.js');

const LedView = {
  create(doc, { slider, air, settings, timers }) {
    let cellElements = [], dividerElements = [], leds = new Uint8Array(Wire.LED_BYTES), paintPending = false;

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
    }

    function paint() {
      if (paintPending) return;
      paintPending = true;
      timers.frame(() => {
        paintPending = false;
        const s = settings();
        const { cells, dividers } = LedColours.colours(leds,
          { reading: s.ledReading, order: s.ledOrder, reversed: s.ledReversed, brightness: s.ledBrightness });
        cellElements.forEach((element, i) => { if (element) element.style.backgroundColor = cells[i]; });
        dividerElements.forEach((element, k) => { if (element) element.style.backgroundColor = dividers[k]; });
      });
    }

    return {
      build,
      leds(bytes) { leds = bytes; paint(); },
      pressed({ cells, beams }) {
        cellElements.forEach((element, i) => { if (element) element.classList.toggle('pressed', cells[i] > 0); });
        Array.from(air.children).forEach((band, k) => band.classList.toggle('blocked', beams[k]));
      },
    };
  },
};
module.exports = LedView;
