// The plate calculator page: the form of a parameter file's values, kept in
// step with the page's address; the checks of "plate_ctl check" at the field
// they concern; the job solved in a worker as the values change; its table,
// plots, largest values and error estimate; and the downloads.
'use strict';

(() => {
  // The worked example (examples/IN_FM.txt): what a bare address shows.
  const workedExample = {
    load_type: '0', boundary_type: '0', elastic_modulus: '206000', poisson_ratio: '0.3',
    thickness: '3', load: '1000', start_radius: '10', end_radius: '50', interval_count: '4',
  };
  // How each parameter is shown: its label, its symbol and the fieldset it
  // belongs to; integers with choices are selects.
  const presentation = {
    load_type: { label: 'Load type', group: 'load-fields',
      choices: [['0', '0: total force P'], ['1', '1: uniform load q']] },
    load: { label: 'Load', group: 'load-fields' },
    boundary_type: { label: 'Boundary type', group: 'load-fields',
      choices: [['0', '0: clamped at r0, guided at r1'], ['1', '1: simply supported at r0, guided at r1'],
        ['2', '2: clamped at r0, free of moment at r1'], ['3', '3: no edge conditions (continues)']] },
    elastic_modulus: { label: 'Elastic modulus', symbol: 'E', group: 'plate-fields' },
    poisson_ratio: { label: 'Poisson’s ratio', symbol: 'ν', group: 'plate-fields' },
    thickness: { label: 'Thickness', symbol: 'h', group: 'plate-fields' },
    start_radius: { label: 'Start radius', symbol: 'r0', group: 'plate-fields' },
    end_radius: { label: 'End radius', symbol: 'r1', group: 'plate-fields' },
    interval_count: { label: 'Intervals', symbol: 'N', group: 'solution-fields' },
    inner_edge: { label: 'Inner edge', group: 'case-fields' },
    outer_edge: { label: 'Outer edge', group: 'case-fields' },
    pressure: { label: 'Pressure', symbol: 'q', group: 'case-fields' },
    inner_force: { label: 'Force along the inner edge', group: 'case-fields' },
    outer_force: { label: 'Force along the outer edge', group: 'case-fields' },
    ring_force: { label: 'Force along a ring', group: 'case-fields' },
    ring_radius: { label: 'Ring radius', group: 'case-fields' },
    inner_moment: { label: 'Moment at the inner edge', group: 'case-fields' },
    outer_moment: { label: 'Moment at the outer edge', group: 'case-fields' },
  };
  // The loads and types that a case job does not use.
  const unusedByCases = ['load_type', 'boundary_type', 'load'];
  // Jobs up to this many Runge-Kutta steps are solved as the values change;
  // larger ones when asked (Solve now, or Enter).
  const automaticSteps = 2e6;
  const automaticEstimateSteps = 1e6;
  const recordKey = 'plate_solver.record';

  const $ = (id) => document.getElementById(id);
  let engine = null;        // the module on the page's thread: checks and layout
  let description = null;   // page_describe
  let worker = null;
  const inputs = {};        // parameter name to its input or select
  const messages = {};      // parameter name to the element under it
  let current = null;       // the values, file and check of the form
  let solved = null;        // the last solved job
  let baseRecord = null;    // the record a continuing job starts from; null: a fresh solver's
  let solveTimer = 0;
  let msPerStep = 3e-4;
  let tableView = null;
  let tableUrl = null;
  let inputUrl = null;

  // ---- the worker --------------------------------------------------------

  class SolverWorker {
    constructor() {
      const text = (id) => $(id).textContent;
      const source = [text('plate-engine'), text('plate-engine-calls'), text('plate-worker')].join('\n;\n');
      this.url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      this.nextId = 1;
      this.pending = new Map();
      this.start();
    }

    start() {
      this.worker = new Worker(this.url);
      this.worker.onmessage = (event) => this.receive(event.data);
      this.worker.onerror = (event) => this.failAll(event.message || 'the worker failed');
    }

    receive(message) {
      if (message.type === 'ready') return;
      if (message.type === 'failed') return this.failAll(message.error);
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(message.error));
      else waiting.resolve(message);
    }

    failAll(reason) {
      for (const waiting of this.pending.values()) waiting.reject(new Error(reason));
      this.pending.clear();
    }

    // A new job ends whatever the worker is still doing for an old one.
    request(message, interrupt) {
      if (interrupt && this.pending.size > 0) {
        this.worker.terminate();
        this.failAll('cancelled');
        this.start();
      }
      const id = this.nextId++;
      return new Promise((resolve, reject) => {
        this.pending.set(id, { resolve, reject });
        this.worker.postMessage(Object.assign({ id }, message));
      });
    }
  }

  // Where a host's policy allows no worker, the page's own module solves, on
  // the page's thread, answering as the worker does.
  class InlineSolver {
    constructor(own) {
      this.engine = own;
    }

    request(message) {
      const started = performance.now();
      try {
        if (message.type === 'solve') {
          const solved = this.engine.solve(message.file, message.record);
          return Promise.resolve(Object.assign({ ms: performance.now() - started }, solved));
        }
        if (message.type === 'csv') return Promise.resolve({ bytes: this.engine.csv(message.units) });
        return Promise.resolve({ estimate: this.engine.estimateError(message.file, message.units) });
      } catch (error) {
        return Promise.reject(error);
      }
    }
  }

  function startSolver() {
    try {
      return new SolverWorker();
    } catch (error) {
      return new InlineSolver(engine);
    }
  }

  // ---- units and numbers -------------------------------------------------

  function unitIndex() {
    return Math.max(0, description.units.findIndex((u) => u.name === $('units').value));
  }

  function plotUnits() {
    return description.units[unitIndex()].plot;
  }

  function pretty(unit) {
    return unit.replace(/\^2/g, '²');
  }

  function unitOf(name, loadType) {
    const u = plotUnits();
    const kind = description.parameters.find((p) => p.name === name).kind;
    if (kind === 'length') return u.length;
    if (kind === 'stress') return pretty(u.stress);
    if (kind === 'load') return String(loadType).trim() === '1' ? pretty(u.stress) : u.force;
    if (kind === 'force') return u.force;
    if (kind === 'moment') return pretty(u.moment);
    return '';
  }

  // A number as a title or a summary shows it: six significant digits.
  function short(value) {
    if (!Number.isFinite(value)) return String(value);
    if (value === 0) return '0';
    const text = value.toPrecision(6);
    if (text.includes('e')) return text.replace(/\.?0+e/, 'e');
    return text.includes('.') ? text.replace(/\.?0+$/, '') : text;
  }

  // ---- the form ----------------------------------------------------------

  function buildForm() {
    for (const field of description.parameters) {
      const shown = presentation[field.name] || { label: field.name, group: 'solution-fields' };
      const box = document.createElement('div');
      box.className = 'field';
      const label = document.createElement('label');
      label.htmlFor = `field-${field.name}`;
      label.innerHTML = shown.symbol ? `${shown.label} <var>${shown.symbol}</var>` : shown.label;
      let input;
      const choices = field.word
        ? [['', '— (not given)'], ...description.edges.map((edge) => [edge, edge.replace('_', ' ')])]
        : shown.choices;
      if (choices) {
        input = document.createElement('select');
        for (const [value, text] of choices) input.add(new Option(text, value));
      } else {
        input = document.createElement('input');
        input.type = 'text';
        input.inputMode = field.integer ? 'numeric' : 'decimal';
        input.spellcheck = false;
      }
      input.id = `field-${field.name}`;
      input.name = field.name;
      const unit = document.createElement('span');
      unit.className = 'unit';
      unit.id = `unit-${field.name}`;
      const message = document.createElement('ul');
      message.className = 'messages';
      message.id = `messages-${field.name}`;
      input.setAttribute('aria-describedby', message.id);
      const line = document.createElement('div');
      line.className = 'input-line';
      line.append(input, unit);
      box.append(label, line, message);
      const group = $(shown.group);
      if (shown.group === 'solution-fields') group.insertBefore(box, group.querySelector('legend').nextSibling);
      else group.appendChild(box);
      inputs[field.name] = input;
      messages[field.name] = message;
      input.addEventListener('input', changed);
      input.addEventListener('change', changed);
      if (!choices) input.addEventListener('keydown', (event) => stepValue(event, field));
      box.id = `box-${field.name}`;
    }
    for (const u of description.units) $('units').add(new Option(u.name, u.name));
  }

  // Sets a field's text; a select shows a value it does not list as one more
  // choice, as the file would hold it.
  function setValue(name, text) {
    const input = inputs[name];
    if (input.tagName === 'SELECT') {
      for (const option of [...input.options]) if (option.dataset.other) option.remove();
      if (![...input.options].some((o) => o.value === text)) {
        const option = new Option(`${text === '' ? '(empty)' : text}: not one of the choices`, text);
        option.dataset.other = '1';
        input.add(option);
      }
    }
    input.value = text;
  }

  // ↑ and ↓ step a value by one in its last written digit (Shift: by ten).
  function stepValue(event, field) {
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    const text = event.target.value.trim();
    const match = /^([+-]?)(\d*)(?:\.(\d*))?(e[+-]?\d+)?$/i.exec(text);
    if (!match || (match[2] === '' && !match[3])) return;
    event.preventDefault();
    const decimals = match[3] ? match[3].length : 0;
    const digits = BigInt((match[2] || '0') + (match[3] || ''));
    let whole = (match[1] === '-' ? -digits : digits);
    let place = 0n;
    if (decimals === 0 && whole !== 0n && !field.integer) {
      // "206000" steps in its last digit that is not a trailing zero.
      let w = whole < 0n ? -whole : whole;
      while (w % 10n === 0n) { w /= 10n; place += 1n; }
    }
    const step = (event.shiftKey ? 10n : 1n) * 10n ** place;
    whole += event.key === 'ArrowUp' ? step : -step;
    const negative = whole < 0n;
    let body = (negative ? -whole : whole).toString().padStart(decimals + 1, '0');
    if (decimals > 0) body = `${body.slice(0, -decimals)}.${body.slice(-decimals)}`;
    event.target.value = (negative ? '-' : '') + body + (match[4] || '');
    changed();
  }

  function formValues() {
    const values = {};
    for (const name of Object.keys(inputs)) values[name] = inputs[name].value;
    return values;
  }

  // ---- the address ---------------------------------------------------------

  function readAddress() {
    const query = new URLSearchParams(location.search);
    for (const name of Object.keys(inputs)) {
      setValue(name, query.has(name) ? query.get(name) : (workedExample[name] ?? ''));
    }
    const units = query.get('units');
    $('units').value = description.units.some((u) => u.name === units) ? units : description.units[0].name;
    $('accuracy').checked = query.get('accuracy') !== '0';
    $('force').checked = query.get('force') === '1';
    $('continue').checked = query.get('continue') === '1';
    $('panels').checked = query.get('panels') === '1';
    const full = query.get('precision') === 'full';
    document.querySelector(`input[name="precision"][value="${full ? 'full' : 'six'}"]`).checked = true;
  }

  function addressQuery() {
    const query = new URLSearchParams();
    const values = formValues();
    // The nine always; a case key only where it is given.
    for (const field of description.parameters) {
      if (!field.case || values[field.name] !== '') query.set(field.name, values[field.name]);
    }
    if ($('units').value !== description.units[0].name) query.set('units', $('units').value);
    if (!$('accuracy').checked) query.set('accuracy', '0');
    if ($('force').checked) query.set('force', '1');
    if ($('continue').checked) query.set('continue', '1');
    if ($('panels').checked) query.set('panels', '1');
    if (fullPrecision()) query.set('precision', 'full');
    return `?${query.toString()}`;
  }

  function keepAddress() {
    const query = addressQuery();
    if (query !== location.search) history.replaceState(null, '', query);
  }

  // ---- checks --------------------------------------------------------------

  const namePattern = () => new RegExp(`\\b(${description.parameters.map((p) => p.name).join('|')})\\b`, 'g');

  // Each message at the fields it names; one naming none stays general.
  function showChecks(check) {
    for (const name of Object.keys(messages)) {
      messages[name].replaceChildren();
      inputs[name].removeAttribute('aria-invalid');
      inputs[name].setAttribute('aria-describedby', messages[name].id);
      inputs[name].classList.remove('warned');
    }
    const general = [];
    // The text at the first field it names, its subject; the others are
    // marked and described by it too.
    const place = (text, kind) => {
      const named = [...new Set([...text.matchAll(namePattern())].map((m) => m[1]))];
      if (named.length === 0) general.push([text, kind]);
      named.forEach((name, k) => {
        if (k === 0) {
          const item = document.createElement('li');
          item.className = kind;
          item.textContent = text;
          messages[name].appendChild(item);
        } else {
          inputs[name].setAttribute('aria-describedby', `${messages[name].id} ${messages[named[0]].id}`);
        }
        if (kind === 'problem') inputs[name].setAttribute('aria-invalid', 'true');
        else inputs[name].classList.add('warned');
      });
    };
    check.problems.forEach((text) => place(text, 'problem'));
    check.warnings.forEach((text) => place(text, 'warning'));
    const box = $('general-messages');
    box.replaceChildren(...general.map(([text, kind]) => {
      const line = document.createElement('span');
      line.className = kind;
      line.textContent = text;
      return line;
    }));
  }

  function showUnits(values) {
    for (const name of Object.keys(inputs)) $(`unit-${name}`).textContent = unitOf(name, values.load_type);
    const q = String(values.load_type).trim() === '1';
    const loadLabel = document.querySelector('label[for="field-load"]');
    loadLabel.innerHTML = q ? 'Uniform load <var>q</var>' : 'Total force <var>P</var>';
  }

  // ---- the job ---------------------------------------------------------------

  function changed() {
    keepAddress();
    const values = formValues();
    showUnits(values);
    const file = engine.layOut(values);
    let check;
    try {
      check = engine.check(file, unitIndex());
    } catch (error) {
      setStatus('failed', `The check failed: ${error.message}`);
      return;
    }
    // A tab would split a value's cell in two: no file is laid out with one.
    for (const name of Object.keys(values)) {
      if (values[name].includes('\t')) {
        check.problems.push(`${name}: the value holds a tab, which would split its cell in two`);
        check.forcible = false;
      }
    }
    current = { values, file, check, query: location.search };
    showChecks(check);
    const caseJob = check.parameters.case_job;
    for (const name of unusedByCases) {
      $(`box-${name}`).classList.toggle('unused', caseJob);
      inputs[name].title = caseJob ? 'Not used by a case job' : '';
    }
    setDownload('download-input', new Blob([file], { type: 'text/plain' }), (url) => { inputUrl = url; }, inputUrl);
    showContinueState();
    clearTimeout(solveTimer);
    if (check.problems.length > 0 && (!$('force').checked || !check.forcible)) {
      const some = check.problems.length === 1 ? 'a problem' : `${check.problems.length} problems`;
      setStatus('refused', `Not solved: ${some} in the values, shown at their fields. ` + (check.forcible
        ? 'Correct them, or tick “Solve a refused job anyway”.'
        : 'The values describe no job that can be solved as they stand: correct them.'));
      return;
    }
    if (stepsOf(check) > automaticSteps) {
      setStatus('waiting', `A large job: ${describeSize(check)}. Press “Solve now” or Enter to solve it.`);
      return;
    }
    // The first job of a page is solved at once; later ones once typing pauses.
    solveTimer = setTimeout(solveNow, solved ? 200 : 0);
  }

  // The Runge-Kutta steps of a job: ten an interval, counted in 32 bits as
  // the solver counts them (a count beyond its range wraps).
  function stepsOf(check) {
    if (check.estimate) return check.estimate.steps;
    return Math.max(0, Math.imul(10, plateNumber(check.parameters.interval_count) | 0));
  }

  function describeSize(check) {
    const steps = stepsOf(check);
    const seconds = (steps * msPerStep) / 1000;
    const rows = Math.floor(steps / 10) + 1;
    return `${rows.toLocaleString('en')} rows, about ${seconds < 1 ? seconds.toFixed(2) : seconds.toPrecision(2)} s ` +
      `and ${((rows * 75) / 1e6).toPrecision(2)} MB`;
  }

  function sameJob(a, b) {
    return a && b && a.file === b.file && a.continuing === b.continuing &&
      (!a.continuing || a.baseKey === b.baseKey);
  }

  async function solveNow() {
    clearTimeout(solveTimer);
    if (!current) return;
    const continuing = $('continue').checked;
    const job = {
      file: current.file, check: current.check, query: current.query, continuing,
      baseKey: recordText(baseRecord),
    };
    if (solved && sameJob(solved.job, job) && document.body.dataset.state === 'solved') {
      solved.job.check = job.check;
      showResults();
      return;
    }
    const record = continuing ? (baseRecord ? baseRecord.slice() : new Uint8Array(description.record.size)) : null;
    const steps = stepsOf(job.check);
    const expected = Math.max(1, steps * msPerStep * 1.2);
    setStatus('solving', `Solving: ${job.check.estimate ? `${job.check.estimate.rows.toLocaleString('en')} rows` : 'a job'}…`);
    const progress = $('progress');
    const started = performance.now();
    const ticker = setInterval(() => {
      const elapsed = performance.now() - started;
      if (elapsed < 150) return;
      progress.hidden = false;
      progress.value = Math.min(0.95, elapsed / expected);
      const left = Math.max(0, expected - elapsed) / 1000;
      setStatus('solving', `Solving: shooting for the boundary values and integrating the rows, ` +
        `${(elapsed / 1000).toFixed(1)} s${left > 0.05 ? `, about ${left.toFixed(1)} s left` : ''}…`);
    }, 100);
    try {
      const message = await worker.request({ type: 'solve', file: job.file, record }, true);
      if (steps >= 10000) msPerStep = message.ms / steps;
      solved = { job, answer: message.answer, rows: message.rows, table: message.table, text: message.text,
        record: message.record, ms: message.ms, estimate: null };
      sessionStorage.setItem(recordKey, recordText(message.record));
      showResults();
      requestEstimate();
    } catch (error) {
      if (error.message !== 'cancelled') setStatus('failed', `The job failed: ${error.message}`);
    } finally {
      clearInterval(ticker);
      progress.hidden = true;
    }
  }

  async function requestEstimate() {
    const box = $('error-estimate');
    const note = $('error-note');
    const job = solved;
    box.replaceChildren();
    $('accuracy-text').textContent = '';
    document.body.dataset.estimate = 'none';
    if (!$('accuracy').checked) {
      note.textContent = 'Tick “Estimate the error” to estimate it.';
      return;
    }
    const why = job.job.check.why_no_estimate;
    if (why || job.job.continuing) {
      note.textContent = why || 'A job that continues from another has no estimate.';
      return;
    }
    const steps = stepsOf(job.job.check);
    if (steps > automaticEstimateSteps && !job.estimateAsked) {
      note.replaceChildren('The estimate solves the job three times more and once at 2N. ');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'Estimate now';
      button.addEventListener('click', () => { job.estimateAsked = true; requestEstimate(); });
      note.appendChild(button);
      return;
    }
    note.textContent = 'Estimating: the job again at 2N, and the shooting settled…';
    document.body.dataset.estimate = 'pending';
    try {
      const message = await worker.request({ type: 'estimate', file: job.job.file, units: unitIndex() }, false);
      if (solved !== job) return;
      job.estimate = message.estimate;
      showEstimate(job.estimate);
      document.body.dataset.estimate = 'done';
    } catch (error) {
      if (error.message !== 'cancelled') note.textContent = `No estimate: ${error.message}`;
    }
  }

  // ---- results ---------------------------------------------------------------

  function setStatus(state, text) {
    document.body.dataset.state = state;
    // Results of an earlier job stay in view, dimmed, until a new one is solved.
    $('results').classList.toggle('stale', ['refused', 'waiting', 'failed'].includes(state));
    $('status').textContent = text;
    $('status').className = state;
  }

  function headings() {
    const u = plotUnits();
    const bracket = (unit) => (unit ? ` [${pretty(unit)}]` : '');
    return [`r${bracket(u.length)}`, `w${bracket(u.length)}`, `slope${bracket(u.slope)}`,
      `curvature${bracket(u.curvature)}`, `Mr${bracket(u.moment)}`, `σr${bracket(u.stress)}`, `Pe${bracket(u.length)}`,
      `Mt${bracket(u.moment)}`, `σt${bracket(u.stress)}`, `σvm${bracket(u.stress)}`, `σTresca${bracket(u.stress)}`];
  }

  function title(p, caseWords) {
    const u = plotUnits();
    const withUnit = (number, unit) => (unit ? `${number} ${unit}` : number);
    const load = p.load_words[0].toUpperCase() + p.load_words.slice(1);
    const loadUnit = p.load_type === 1 ? pretty(u.stress) : u.force;
    const plate = p.case_job ? pretty(caseWords[0].toUpperCase() + caseWords.slice(1))
      : `${load} = ${withUnit(short(p.load), loadUnit)}, ${p.boundary_words}`;
    return `${plate} · ` +
      `E = ${withUnit(short(p.elastic_modulus), pretty(u.stress))}, ν = ${short(p.poisson_ratio)}, ` +
      `h = ${withUnit(short(p.thickness), u.length)}, r = ${short(p.start_radius)} to ` +
      `${withUnit(short(p.end_radius), u.length)}, N = ${p.interval_count}`;
  }

  function fullPrecision() {
    return document.querySelector('input[name="precision"]:checked').value === 'full';
  }

  function showResults() {
    const job = solved;
    const p = job.answer.parameters;
    for (const key of Object.keys(p)) p[key] = plateNumber(p[key]);
    const rows = job.answer.rows;
    setStatus('solved', `Solved in ${job.ms < 10 ? job.ms.toFixed(1) : Math.round(job.ms)} ms: ` +
      `${rows.toLocaleString('en')} rows, N = ${p.interval_count}` +
      (job.job.continuing ? ', continuing from the previous job' : ''));
    document.body.dataset.solvedQuery = job.job.query;
    $('title').textContent = title(p, job.job.check.case_words);
    $('table').textContent = job.text;
    tableView.show(job.text, job.rows, headings());
    tableView.setFull(fullPrecision());
    PlatePlots.draw($('plots'), job.rows, plotUnits(), $('panels').checked);
    showSummary(job.answer);
    if (job.estimate) showEstimate(job.estimate);
    setDownload('download-table', new Blob([job.table], { type: 'application/octet-stream' }),
      (url) => { tableUrl = url; }, tableUrl);
    $('download-csv').removeAttribute('aria-disabled');
  }

  function showSummary(answer) {
    const s = answer.summary;
    const u = plotUnits();
    const stress = pretty(u.stress);
    const lines = [
      ['|w|', 'max_abs_w', 'r_at_max_abs_w', u.length],
      ['|Mr|', 'max_abs_Mr', 'r_at_max_abs_Mr', pretty(u.moment)],
      ['|σr|', 'max_abs_sigma_r', 'r_at_max_abs_sigma_r', stress],
      ['|Pe|', 'max_abs_Pe', null, u.length],
      ['|Mt|', 'max_abs_Mt', 'r_at_max_abs_Mt', pretty(u.moment)],
      ['|σt|', 'max_abs_sigma_t', 'r_at_max_abs_sigma_t', stress],
      ['σvm', 'max_sigma_vm', 'r_at_max_sigma_vm', stress],
      ['σTresca', 'max_sigma_tresca', 'r_at_max_sigma_tresca', stress],
    ];
    const table = $('summary');
    table.replaceChildren();
    const head = table.createTHead().insertRow();
    for (const text of ['', 'largest', 'at r']) {
      const th = document.createElement('th');
      th.textContent = text;
      head.appendChild(th);
    }
    const body = table.createTBody();
    for (const [name, key, at, unit] of lines) {
      const row = body.insertRow();
      row.dataset.quantity = key;
      const th = document.createElement('th');
      th.textContent = name;
      row.appendChild(th);
      const value = plateNumber(s[key]);
      const cell = row.insertCell();
      cell.textContent = `${short(value)}${unit ? ` ${unit}` : ''}`;
      cell.title = String(value);
      const where = row.insertCell();
      where.textContent = at ? `${short(plateNumber(s[at]))}${u.length ? ` ${u.length}` : ''}` : '';
    }
    const notes = [];
    if (s.status !== 'ok') notes.push(`Status: ${s.status}.`);
    if (s.deep_deflection) notes.push('The deflection passes half the thickness somewhere: beyond thin-plate theory.');
    if (answer.beyond_radial) notes.push(answer.beyond_radial.split('{stress}').join(stress).replace(/^./, (c) => c.toUpperCase()));
    $('summary-note').textContent = notes.length ? notes.join(' ') :
      'Over the whole plate, between the rows too, at full precision.';
  }

  function showEstimate(estimate) {
    const box = $('error-estimate');
    const note = $('error-note');
    box.replaceChildren();
    $('accuracy-text').textContent = estimate.block;
    if (!estimate.available) {
      note.textContent = estimate.unavailable;
      return;
    }
    const u = plotUnits();
    const head = box.createTHead().insertRow();
    for (const text of ['', 'estimated', 'relative', 'larger part']) {
      const th = document.createElement('th');
      th.textContent = text;
      head.appendChild(th);
    }
    const body = box.createTBody();
    for (const [name, key, unit] of [['w', 'w', u.length], ['slope', 'slope', u.slope], ['Mr', 'Mr', pretty(u.moment)],
      ['σr', 'sigma_r', pretty(u.stress)]]) {
      const e = estimate[key];
      const row = body.insertRow();
      const th = document.createElement('th');
      th.textContent = name;
      row.appendChild(th);
      row.insertCell().textContent = `${plateNumber(e.estimated).toPrecision(2)}${unit ? ` ${unit}` : ''}`;
      row.insertCell().textContent = plateNumber(e.relative).toPrecision(2);
      row.insertCell().textContent = e.dominant;
    }
    note.textContent = estimate.superposition ? 'Against 2N; the edges met by superposition.' :
      `Against 2N, and the shooting settled ${estimate.shooting_settled ? 'after' : 'not within'} ` +
      `${estimate.shooting_iterations} iterations.`;
  }

  function setDownload(id, blob, keep, old) {
    if (old) URL.revokeObjectURL(old);
    const url = URL.createObjectURL(blob);
    keep(url);
    $(id).href = url;
    $(id).removeAttribute('aria-disabled');
  }

  async function downloadCsv(event) {
    event.preventDefault();
    if (!solved) return;
    const job = solved;
    try {
      const message = await worker.request({ type: 'csv', units: unitIndex() }, false);
      if (solved !== job) return;
      const url = URL.createObjectURL(new Blob([message.bytes], { type: 'text/csv' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = 'results.csv';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    } catch (error) {
      if (error.message !== 'cancelled') setStatus('failed', `No CSV: ${error.message}`);
    }
  }

  // ---- the state a continuing job starts from -------------------------------

  function recordText(record) {
    if (!record) return '';
    return Array.from(record, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function recordFrom(text) {
    if (!text || text.length !== description.record.size * 2) return null;
    const record = new Uint8Array(description.record.size);
    for (let i = 0; i < record.length; ++i) record[i] = parseInt(text.substr(2 * i, 2), 16);
    return record;
  }

  function showContinueState() {
    const box = $('continue-state');
    if (!$('continue').checked) {
      box.textContent = 'Each job starts as a freshly started solver’s first job does.';
      return;
    }
    if (!baseRecord) {
      box.textContent = 'Continues from a fresh solver’s state (radius 0, a zero state), as its first job would.';
      return;
    }
    const view = new DataView(baseRecord.buffer, baseRecord.byteOffset);
    const at = (offset) => view.getFloat64(offset, true);
    const r = at(description.record.radius);
    const s = description.record.state;
    box.textContent = `Continues from the state the previous job left: r = ${short(r)}, w = ${short(at(s))}, ` +
      `w′ = ${short(at(s + 8))}, w″ = ${short(at(s + 16))} (a boundary type other than 0, 1 and 2 integrates on from it).`;
  }

  // ---- start -------------------------------------------------------------------

  async function start() {
    try {
      engine = await PlateEngine.create();
    } catch (error) {
      setStatus('failed', `The solver did not load: ${error}`);
      return;
    }
    description = engine.describe();
    document.body.dataset.shootingPath = description.shooting_path;
    $('build-facts').textContent = `The shooting runs on the ${description.shooting_path} path.`;
    buildForm();
    tableView = new PlateTableView.TableView($('grid'));
    worker = startSolver();
    baseRecord = recordFrom(sessionStorage.getItem(recordKey));
    readAddress();

    for (const id of ['units', 'force', 'continue', 'accuracy']) $(id).addEventListener('change', changed);
    $('panels').addEventListener('change', () => {
      keepAddress();
      if (solved) PlatePlots.draw($('plots'), solved.rows, plotUnits(), $('panels').checked);
    });
    for (const radio of document.querySelectorAll('input[name="precision"]')) {
      radio.addEventListener('change', () => { keepAddress(); tableView.setFull(fullPrecision()); });
    }
    $('job').addEventListener('submit', (event) => {
      event.preventDefault();
      solveNow();
    });
    $('next-job').addEventListener('click', () => {
      if (!solved) return;
      baseRecord = solved.record.slice();
      showContinueState();
      if ($('continue').checked) changed();
    });
    $('copy-link').addEventListener('click', async () => {
      try {
        await navigator.clipboard.writeText(location.href);
        $('copy-link').textContent = 'Link copied';
      } catch (error) {
        window.prompt('The link to this job:', location.href);
      }
    });
    $('download-csv').addEventListener('click', downloadCsv);
    window.addEventListener('popstate', () => { readAddress(); changed(); });
    changed();
  }

  start();
})();
