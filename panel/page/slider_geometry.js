// Where the cells lie on screen, and which cells and beams a touch at a
// point presses. Layouts: "row" (one row of cells) and "columns" (columns of
// two; column c, counted from the cell-0 end, holds cell 2c on top and
// 2c + 1 below). cell0End: "left" or "right". A range {first, last} shows
// only those cells, so that two devices side by side make one slider; a
// column that holds only one cell of the range leaves the other slot empty.
const Wire = require('./wire.js');

const SliderGeometry = {
  CELLS: Wire.CELLS,
  BANDS: Wire.BEAMS,
  ALL: { first: 0, last: Wire.CELLS - 1 },
  // A touch this close to a border (as a share of a cell) presses both neighbours.
  BORDER: 0.18,

  grid(layout, range = SliderGeometry.ALL) {
    if (layout === 'row') return { columns: range.last - range.first + 1, rows: 1 };
    return { columns: Math.floor(range.last / 2) - Math.floor(range.first / 2) + 1, rows: 2 };
  },

  // The cell at a grid position, column 0 being the screen's left; -1 for an
  // empty slot outside the range.
  cellAt(column, row, layout, cell0End, range = SliderGeometry.ALL) {
    const { columns, rows } = SliderGeometry.grid(layout, range);
    const fromStart = cell0End === 'right' ? columns - 1 - column : column;
    const cell = layout === 'row' ? range.first + fromStart : (Math.floor(range.first / 2) + fromStart) * rows + row;
    return cell >= range.first && cell <= range.last ? cell : -1;
  },

  // The cells pressed by a touch at (x, y) inside a slider of the given size.
  cellsUnder(x, y, width, height, layout, cell0End, range = SliderGeometry.ALL) {
    const { columns, rows } = SliderGeometry.grid(layout, range);
    if (x < 0 || y < 0 || x >= width || y >= height) return [];
    const cellWidth = width / columns;
    const cellHeight = height / rows;
    const span = (position, size, count) => {
      const border = SliderGeometry.BORDER * size;
      const first = Math.max(0, Math.floor((position - border) / size));
      const last = Math.min(count - 1, Math.floor((position + border) / size));
      return [first, last];
    };
    const [firstColumn, lastColumn] = span(x, cellWidth, columns);
    const [firstRow, lastRow] = rows === 1 ? [0, 0] : span(y, cellHeight, rows);
    const cells = [];
    for (let column = firstColumn; column <= lastColumn; column++) {
      for (let row = firstRow; row <= lastRow; row++) {
        const cell = SliderGeometry.cellAt(column, row, layout, cell0End, range);
        if (cell >= 0) cells.push(cell);
      }
    }
    return cells.sort((a, b) => a - b);
  },

  // The key lights between neighbouring columns: for each border between
  // screen column j and j + 1, the divider k (between keys k and k + 1, key
  // k being cells 2k and 2k + 1) drawn there, or -1 inside a key.
  dividersBetweenColumns(layout, cell0End, range = SliderGeometry.ALL) {
    const { columns, rows } = SliderGeometry.grid(layout, range);
    const keyOf = (column) => {
      for (let row = 0; row < rows; row++) {
        const cell = SliderGeometry.cellAt(column, row, layout, cell0End, range);
        if (cell >= 0) return Math.floor(cell / 2);
      }
      return -1;
    };
    const dividers = [];
    for (let j = 0; j + 1 < columns; j++) {
      const a = keyOf(j), b = keyOf(j + 1);
      dividers.push(a >= 0 && b >= 0 && a !== b ? Math.min(a, b) : -1);
    }
    return dividers;
  },

  // The beams blocked by a touch at height y (from the top) of an air zone:
  // band 0 is the lowest, just above the slider; band k blocks beams 0 to k
  // of the block (which the game sees with each pair of bits swapped).
  beamsUnder(y, height) {
    if (y < 0 || y >= height) return -1;
    const band = SliderGeometry.BANDS - 1 - Math.floor((y / height) * SliderGeometry.BANDS);
    return Math.min(SliderGeometry.BANDS - 1, Math.max(0, band));
  },
};
module.exports = SliderGeometry;
