// Where the 32 cells lie on screen, and which cells and beams a touch at a
// point presses. Layouts: "row" (one row of 32) and "columns" (16 columns of
// two; column c, counted from the cell-0 end, holds cell 2c on top and
// 2c + 1 below). cell0End: "left" or "right".
const SliderGeometry = {
  CELLS: 32,
  BANDS: 6,
  // A touch this close to a border (as a share of a cell) presses both neighbours.
  BORDER: 0.18,

  grid(layout) {
    return layout === 'row' ? { columns: 32, rows: 1 } : { columns: 16, rows: 2 };
  },

  // The cell at a grid position, column 0 being the screen's left.
  cellAt(column, row, layout, cell0End) {
    const { columns, rows } = SliderGeometry.grid(layout);
    const fromCell0 = cell0End === 'right' ? columns - 1 - column : column;
    return fromCell0 * rows + row;
  },

  // The cells pressed by a touch at (x, y) inside a slider of the given size.
  cellsUnder(x, y, width, height, layout, cell0End) {
    const { columns, rows } = SliderGeometry.grid(layout);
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
        cells.push(SliderGeometry.cellAt(column, row, layout, cell0End));
      }
    }
    return cells.sort((a, b) => a - b);
  },

  // The beams blocked by a touch at height y (from the top) of an air zone:
  // band 0 is the lowest, just above the slider; band k blocks beams 0 to k.
  beamsUnder(y, height) {
    if (y < 0 || y >= height) return -1;
    const band = SliderGeometry.BANDS - 1 - Math.floor((y / height) * SliderGeometry.BANDS);
    return Math.min(SliderGeometry.BANDS - 1, Math.max(0, band));
  },
};
if (typeof module === 'object') module.exports = SliderGeometry;
