// Plots of a solved job, drawn as SVG in the page: one panel a quantity
// against the radius, all panels sharing the radius range. Above 2000 rows
// each curve is cut into 500 equal runs of rows, and each run keeps its
// first and last row and its smallest and largest value, so that every peak
// and both ends survive. Values that are not finite break the curve.
'use strict';

const PlatePlots = (() => {
  const svgNamespace = 'http://www.w3.org/2000/svg';
  const width = 760;
  const height = 230;
  const margin = { left: 78, right: 16, top: 14, bottom: 38 };
  const colours = ['#1f5fa8', '#c2452d', '#2f8f4e', '#7a4fa3'];
  const dashes = ['', '7 4', '2 3', '10 3 2 3'];

  function element(name, attributes, text) {
    const node = document.createElementNS(svgNamespace, name);
    for (const key of Object.keys(attributes || {})) node.setAttribute(key, attributes[key]);
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // Round numbers for axis ticks between low and high, about `count` of them.
  function ticks(low, high, count) {
    if (!(high > low)) {
      const pad = Math.abs(low) > 0 ? Math.abs(low) * 0.1 : 1;
      low -= pad;
      high += pad;
    }
    const raw = (high - low) / count;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 2.5, 5, 10].map((m) => m * power).find((s) => s >= raw) || raw;
    // The axis runs from the tick at or below the lowest value to the one at
    // or above the highest.
    const first = Math.floor(low / step + 1e-9);
    const last = Math.ceil(high / step - 1e-9);
    const values = [];
    for (let k = first; k <= last; ++k) values.push(k === 0 ? 0 : k * step);
    return { values, step, low: first * step, high: last * step };
  }

  // A tick's number, written alike along an axis: in exponent form when the
  // axis's largest magnitude is below 0.001 or from 100000 up.
  function tickText(value, axis) {
    if (value === 0) return '0';
    const largest = Math.max(Math.abs(axis.low), Math.abs(axis.high));
    if (largest >= 1e5 || largest < 1e-3) {
      const digits = Math.max(0, Math.min(6, Math.floor(Math.log10(largest / axis.step) + 1e-9)));
      return value.toExponential(digits);
    }
    const decimals = Math.max(0, -Math.floor(Math.log10(axis.step) + 1e-9));
    return value.toFixed(Math.min(decimals, 10));
  }

  // The row indices a curve keeps: all of them up to 2000 rows; otherwise
  // the first, last, smallest and largest of each of 500 runs, in order.
  function keptRows(values, count) {
    if (count <= 2000) return Array.from({ length: count }, (_, i) => i);
    const kept = [];
    const runs = 500;
    for (let run = 0; run < runs; ++run) {
      const start = Math.floor((run * count) / runs);
      const end = Math.floor(((run + 1) * count) / runs);
      if (end <= start) continue;
      let low = start;
      let high = start;
      for (let i = start; i < end; ++i) {
        if (values(i) < values(low)) low = i;
        if (values(i) > values(high)) high = i;
      }
      for (const i of [...new Set([start, low, high, end - 1])].sort((a, b) => a - b)) kept.push(i);
    }
    return kept;
  }

  // One panel: `series` is a list of { name, value(i), count } over the
  // same radii `radius(i)`.
  function panel(title, unit, radiusUnit, radius, series) {
    const svg = element('svg', {
      viewBox: `0 0 ${width} ${height}`, class: 'plot', role: 'img',
      'aria-label': `${title} against radius`,
    });
    let rLow = Infinity, rHigh = -Infinity, yLow = Infinity, yHigh = -Infinity;
    const curves = series.map((s) => {
      const kept = keptRows(s.value, s.count).filter((i) => Number.isFinite(radius(i)));
      for (const i of kept) {
        rLow = Math.min(rLow, radius(i));
        rHigh = Math.max(rHigh, radius(i));
        const v = s.value(i);
        if (Number.isFinite(v)) {
          yLow = Math.min(yLow, v);
          yHigh = Math.max(yHigh, v);
        }
      }
      return kept;
    });
    if (!Number.isFinite(rLow) || !Number.isFinite(yLow)) {
      svg.appendChild(element('text', { x: width / 2, y: height / 2, 'text-anchor': 'middle', class: 'empty' },
        `${title}: no finite values to draw`));
      return svg;
    }
    // The radius axis spans the plate itself, its ticks inside it.
    const radiusTicks = ticks(rLow, rHigh, 8);
    const spanned = rHigh > rLow;
    const rt = { step: radiusTicks.step, low: spanned ? rLow : radiusTicks.low, high: spanned ? rHigh : radiusTicks.high };
    const slack = 1e-9 * (rt.high - rt.low);
    rt.values = radiusTicks.values.filter((r) => r >= rt.low - slack && r <= rt.high + slack);
    const yt = ticks(yLow, yHigh, 5);
    const plotWidth = width - margin.left - margin.right;
    const plotHeight = height - margin.top - margin.bottom;
    const x = (r) => margin.left + ((r - rt.low) / (rt.high - rt.low)) * plotWidth;
    const y = (v) => margin.top + (1 - (v - yt.low) / (yt.high - yt.low)) * plotHeight;

    svg.appendChild(element('rect', { x: margin.left, y: margin.top, width: plotWidth, height: plotHeight, class: 'frame' }));
    for (const v of yt.values) {
      svg.appendChild(element('line', { x1: margin.left, x2: margin.left + plotWidth, y1: y(v), y2: y(v), class: 'grid' }));
      svg.appendChild(element('text', { x: margin.left - 6, y: y(v) + 4, 'text-anchor': 'end', class: 'tick' }, tickText(v, yt)));
    }
    for (const r of rt.values) {
      svg.appendChild(element('line', { x1: x(r), x2: x(r), y1: margin.top, y2: margin.top + plotHeight, class: 'grid' }));
      svg.appendChild(element('text', { x: x(r), y: margin.top + plotHeight + 15, 'text-anchor': 'middle', class: 'tick' }, tickText(r, rt)));
    }
    svg.appendChild(element('text', { x: margin.left + plotWidth / 2, y: height - 6, 'text-anchor': 'middle', class: 'axis' },
      radiusUnit ? `r [${radiusUnit}]` : 'r'));
    svg.appendChild(element('text', { x: 14, y: margin.top + plotHeight / 2, 'text-anchor': 'middle', class: 'axis',
      transform: `rotate(-90 14 ${margin.top + plotHeight / 2})` }, unit ? `${title} [${unit}]` : title));

    series.forEach((s, k) => {
      let d = '';
      let pen = false;
      for (const i of curves[k]) {
        const v = s.value(i);
        if (!Number.isFinite(v)) {
          pen = false;
          continue;
        }
        d += `${pen ? 'L' : 'M'}${x(radius(i)).toFixed(2)} ${y(v).toFixed(2)}`;
        pen = true;
      }
      svg.appendChild(element('path', { d, class: 'curve', stroke: colours[k % colours.length],
        'stroke-dasharray': dashes[k % dashes.length] }));
      if (s.count <= 50) {
        for (const i of curves[k]) {
          const v = s.value(i);
          if (Number.isFinite(v)) {
            svg.appendChild(element('circle', { cx: x(radius(i)).toFixed(2), cy: y(v).toFixed(2), r: 2.6, fill: colours[k % colours.length] }));
          }
        }
      }
    });
    if (series.length > 1) {
      series.forEach((s, k) => {
        const kx = margin.left + plotWidth - 92;
        const ky = margin.top + 14 + k * 16;
        svg.appendChild(element('line', { x1: kx, x2: kx + 24, y1: ky - 4, y2: ky - 4, stroke: colours[k], class: 'curve',
          'stroke-dasharray': dashes[k] }));
        svg.appendChild(element('text', { x: kx + 30, y: ky, class: 'key' }, s.name));
      });
    }
    return svg;
  }

  // Draws the panels of a job into `container`: w, and the stresses sigma_r,
  // sigma_t and sigma_vm; with `more`, the slope and the pitch error too.
  // `rows` holds eleven values a row; `units` the plot units.
  function draw(container, rows, units, more) {
    container.replaceChildren();
    const count = rows.length / 11;
    if (count === 0) return;
    const at = (column) => (i) => rows[i * 11 + column];
    const radius = at(0);
    const stress = units.stress.replace('^2', '²');
    const panels = [
      ['deflection w', units.length, [{ name: 'w', value: at(1), count }]],
      ['stress', stress, [
        { name: 'σr', value: at(5), count },
        { name: 'σt', value: at(8), count },
        { name: 'σvm', value: at(9), count },
      ]],
    ];
    if (more) {
      panels.push(['slope w′', units.slope, [{ name: 'w′', value: at(2), count }]]);
      // The final row has no pitch error.
      panels.push(['pitch error Pe', units.length, [{ name: 'Pe', value: at(6), count: count - 1 }]]);
    }
    for (const [title, unit, series] of panels) {
      const figure = document.createElement('figure');
      figure.appendChild(panel(title, unit, units.length, radius, series));
      container.appendChild(figure);
    }
  }

  return { draw, ticks, keptRows };
})();
