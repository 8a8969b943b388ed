// The rows of a solved job as a grid that draws only the rows in view, so
// that a table of a million rows scrolls as lightly as one of ten. Six
// decimals are the solver's own fields, cut from its table; full precision
// is each double as the shortest text that reads back to it.
'use strict';

const PlateTableView = (() => {
  const rowHeight = 22;
  const shown = 24;  // rows the grid is high
  const tallest = 8e6;  // pixels, well within what any browser lays out

  class TableView {
    constructor(container) {
      this.container = container;
      this.rows = new Float64Array(0);
      this.lines = [];
      this.headings = [];
      this.full = false;
      container.style.setProperty('--row-height', `${rowHeight}px`);
      this.head = document.createElement('div');
      this.head.className = 'grid-head';
      this.body = document.createElement('div');
      this.body.className = 'grid-body';
      this.spacer = document.createElement('div');
      this.spacer.className = 'grid-spacer';
      this.window = document.createElement('div');
      this.window.className = 'grid-window';
      this.spacer.appendChild(this.window);
      this.body.appendChild(this.spacer);
      container.append(this.head, this.body);
      this.body.addEventListener('scroll', () => this.render());
      container.addEventListener('keydown', (event) => this.key(event));
    }

    // `text` is the table as text (header, then a row a line), `rows` the
    // eleven values of each row, `headings` the column names with units.
    show(text, rows, headings) {
      this.lines = text.split('\n').slice(1).filter((line) => line.length > 0);
      this.rows = rows;
      this.headings = headings;
      this.layout();
    }

    setFull(full) {
      this.full = full;
      this.layout();
    }

    columns() {
      return this.full ? 11 : 7;
    }

    layout() {
      const columns = this.columns();
      this.container.style.setProperty('--columns', columns);
      this.head.replaceChildren(...this.headings.slice(0, columns).map((name) => {
        const cell = document.createElement('span');
        cell.textContent = name;
        return cell;
      }));
      this.spacer.style.height = `${this.height()}px`;
      this.body.style.height = `${Math.max(1, Math.min(this.count(), shown)) * rowHeight}px`;
      this.render();
    }

    count() {
      return this.rows.length / 11;
    }

    // The grid's scroll height: a row's height a row, up to what a browser
    // lays out in one element; beyond that the scroll position maps to the
    // rows in proportion.
    height() {
      return Math.min(this.count() * rowHeight, tallest);
    }

    firstInView() {
      const full = this.count() * rowHeight;
      if (full <= tallest) return Math.floor(this.body.scrollTop / rowHeight);
      const range = Math.max(1, this.height() - this.body.clientHeight);
      return Math.floor((this.body.scrollTop / range) * Math.max(0, this.count() - shown));
    }

    cell(row, column) {
      if (!this.full) {
        const fields = this.lines[row] ? this.lines[row].split('\t') : [];
        return column < fields.length ? fields[column] : '';
      }
      // The final row has no pitch error.
      if (column === 6 && row === this.count() - 1) return '';
      const value = this.rows[row * 11 + column];
      return Object.is(value, -0) ? '-0' : String(value);
    }

    render() {
      const top = this.firstInView();
      const first = Math.max(0, top - 4);
      const last = Math.min(this.count(), first + shown + 8);
      const columns = this.columns();
      const lines = [];
      for (let row = first; row < last; ++row) {
        const line = document.createElement('div');
        line.className = 'grid-row';
        for (let column = 0; column < columns; ++column) {
          const cell = document.createElement('span');
          cell.textContent = this.cell(row, column);
          line.appendChild(cell);
        }
        lines.push(line);
      }
      // Rows stand where they lie; in a grid mapped in proportion, the row in
      // view stands at the top of the view.
      const offset = this.count() * rowHeight <= tallest ? first * rowHeight
        : this.body.scrollTop - (top - first) * rowHeight;
      this.window.style.transform = `translateY(${offset}px)`;
      this.window.replaceChildren(...lines);
    }

    key(event) {
      const page = rowHeight * (shown - 1);
      const moves = {
        ArrowDown: rowHeight, ArrowUp: -rowHeight, PageDown: page, PageUp: -page,
        Home: -Infinity, End: Infinity,
      };
      if (!(event.key in moves)) return;
      event.preventDefault();
      const target = this.body.scrollTop + moves[event.key];
      this.body.scrollTop = Math.max(0, Math.min(target, this.body.scrollHeight));
    }
  }

  return { TableView };
})();
