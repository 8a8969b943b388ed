// The plate calculator page in headless Chromium, against the native tables.
//
// Every job of the lists given is opened from its address (file://, each
// parameter in the query string) in one browser. For each, the page's table
// text (#table) must equal `plate_ctl solve`'s table, and its downloads must
// equal the native files byte for byte: OUT_M.xls that of `plate_ctl solve
// --output`, the CSV that of `plate_ctl solve --format csv`; its IN_FM.txt
// must hold the job's nine cells, and is the file that plate_ctl solves.
// Then the same jobs again in one tab, in order, each continuing from the one
// before (continue=1), against a resident solver's tables for the same files
// sent one after the other (web_resident_tables). Then a job typed into the
// form; last, the worked example's error estimate against plate_ctl's, and
// a screenshot of the page.
//
//   node page_test.mjs --chromium FILE --page FILE --plate-ctl FILE
//        --resident-tables FILE --jobs FILE... --work DIR --screenshot FILE
//
// Prints a line for each job that differs and a closing "N passed, N failed";
// exits 1 when any job failed.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const names = ['load_type', 'boundary_type', 'elastic_modulus', 'poisson_ratio', 'thickness', 'load',
  'start_radius', 'end_radius', 'interval_count'];

function options() {
  const given = { jobs: [] };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const key = args[i].replace(/^--/, '');
    if (key === 'jobs') given.jobs.push(args[i + 1]);
    else given[key] = args[i + 1];
  }
  return given;
}

// Jobs: a name and nine cells a line, tab-separated, then a case job's keys
// as name=value; # starts a note, and a line "!differ A B" belongs to the
// cross-platform comparison alone.
function readJobs(files) {
  const jobs = [];
  for (const file of files) {
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
      if (line === '' || line.startsWith('#') || line.startsWith('!')) continue;
      const [name, ...all] = line.split('\t');
      const cells = all.slice(0, 9);
      const keys = all.slice(9).map((cell) => cell.split('='));
      if (cells.length !== 9 || keys.some((key) => key.length !== 2)) {
        throw new Error(`${file}: ${name} has not nine cells and name=value case keys after them`);
      }
      jobs.push({ name, cells, keys });
    }
  }
  return jobs;
}

function jobQuery(job, extra) {
  const query = new URLSearchParams();
  names.forEach((name, i) => query.set(name, job.cells[i]));
  for (const [name, value] of job.keys) query.set(name, value);
  for (const [key, value] of Object.entries(extra)) query.set(key, value);
  return `?${query.toString()}`;
}

// The value cells of a parameter file: the third cell of lines 2 to 10.
function valueCells(text) {
  return text.split('\n').slice(1, 10).map((line) => (line.replace(/\r/g, '').split('\t')[2] ?? ''));
}

function plateCtl(ctl, args) {
  const run = spawnSync(ctl, ['solve', '--force', ...args], { maxBuffer: 1 << 30 });
  return run.stdout;
}

class Downloads {
  constructor(page, context, folder) {
    this.page = page;
    this.context = context;
    this.folder = folder;
    this.begun = new Map();
    this.done = new Map();
  }

  async start() {
    fs.mkdirSync(this.folder, { recursive: true });
    const session = await this.page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', {
      behavior: 'allowAndName', downloadPath: this.folder, eventsEnabled: true,
      browserContextId: this.context.id,
    });
    // Every tab's session may hear of every download: each takes its own.
    const frame = this.page.mainFrame()._id;
    session.on('Browser.downloadWillBegin', (event) => {
      if (event.frameId !== frame) return;
      this.begun.set(event.guid, event.suggestedFilename);
      this.waiting?.(event.guid);
    });
    session.on('Browser.downloadProgress', (event) => {
      if (!this.begun.has(event.guid)) return;
      if (event.state === 'completed' || event.state === 'canceled') {
        this.done.set(event.guid, event.state);
        this.finished?.(event.guid);
      }
    });
  }

  // Clicks `selector` and returns the name and bytes of the file it downloads.
  async take(selector) {
    const guid = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${selector}: no download began`)), 20000);
      this.waiting = (id) => { clearTimeout(timer); this.waiting = null; resolve(id); };
      this.page.click(selector).catch(reject);
    });
    if (!this.done.has(guid)) {
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${selector}: the download did not end`)), 20000);
        this.finished = (id) => { if (id === guid) { clearTimeout(timer); this.finished = null; resolve(); } };
      });
    }
    if (this.done.get(guid) !== 'completed') throw new Error(`${selector}: the download was cancelled`);
    // The file may take its name a moment after the download is reported done.
    const file = path.join(this.folder, guid);
    for (let wait = 0; !fs.existsSync(file) && wait < 100; ++wait) await new Promise((r) => setTimeout(r, 50));
    const bytes = fs.readFileSync(file);
    fs.unlinkSync(file);
    return { name: this.begun.get(guid), bytes };
  }
}

async function openJob(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => ['solved', 'failed', 'refused', 'waiting'].includes(document.body.dataset.state),
    { timeout: 60000 });
  return page.evaluate(() => ({
    state: document.body.dataset.state,
    status: document.getElementById('status').textContent,
    text: document.getElementById('table').textContent,
  }));
}

// The first difference of two byte strings, for the message.
function firstDifference(expected, actual) {
  const a = Buffer.from(expected);
  const b = Buffer.from(actual);
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) ++at;
  const around = (bytes) => JSON.stringify(bytes.subarray(Math.max(0, at - 20), at + 40).toString('latin1'));
  return `first difference at byte ${at} of ${a.length} expected, ${b.length} found: expected ${around(a)}, found ${around(b)}`;
}

// Which NaN an operation passes on when both operands are NaNs of different
// signs is the compiler's choice of operand order, and invalid operations
// make NaNs of a sign the processor chooses: the sign of a NaN is no part of
// its value, and between platforms "nan" and "-nan" count as the same, as in
// the solver's own identity and cross-platform tests. Such tables pass, and
// are counted apart.
const nanSignsOnly = [];

function withoutNanSigns(bytes) {
  return Buffer.from(Buffer.from(bytes).toString('latin1').replace(/-nan/g, 'nan'), 'latin1');
}

function same(expected, actual, what) {
  if (Buffer.compare(Buffer.from(expected), Buffer.from(actual)) === 0) return true;
  if (Buffer.compare(withoutNanSigns(expected), withoutNanSigns(actual)) === 0) {
    nanSignsOnly.push(what);
    return true;
  }
  return false;
}

// The jobs whose index modulo `tabs` is `tab`, opened fresh in one tab.
async function freshJobs(page, downloads, jobs, opts, inputs, tab, tabs) {
  const failures = [];
  for (const [k, job] of jobs.entries()) {
    if (k % tabs !== tab) continue;
    const problems = [];
    const url = pathToFileURL(opts.page).href + jobQuery(job, { force: '1', accuracy: '0' });
    const shown = await openJob(page, url);
    if (shown.state !== 'solved') {
      failures.push(`${job.name}: not solved: ${shown.status}`);
      continue;
    }
    const input = await downloads.take('#download-input');
    const table = await downloads.take('#download-table');
    const csv = await downloads.take('#download-csv');
    const inputFile = path.join(inputs, `${k + 1}.txt`);
    fs.writeFileSync(inputFile, input.bytes);
    if (input.name !== 'IN_FM.txt' || table.name !== 'OUT_M.xls') {
      problems.push(`the downloads are named ${input.name} and ${table.name}`);
    }
    if (JSON.stringify(valueCells(input.bytes.toString('latin1'))) !==
        JSON.stringify(job.cells.map((c) => Buffer.from(c).toString('latin1')))) {
      problems.push(`IN_FM.txt holds ${JSON.stringify(valueCells(input.bytes.toString('utf8')))}`);
    }
    const lines = input.bytes.toString('utf8').split('\n');
    for (const [name, value] of job.keys) {
      if (!lines.some((line) => line.startsWith(`${name}\t`) && line.endsWith(`\t${value}`))) {
        problems.push(`IN_FM.txt has no line for ${name} = ${value}`);
      }
    }
    const expectedText = plateCtl(opts['plate-ctl'], ['--input', inputFile]);
    const expectedTable = plateCtl(opts['plate-ctl'], ['--input', inputFile, '--output', '-']);
    const expectedCsv = plateCtl(opts['plate-ctl'], ['--input', inputFile, '--format', 'csv']);
    const what = (form) => `${job.name}: ${form}`;
    if (!same(expectedText, shown.text, what('#table'))) problems.push(`#table: ${firstDifference(expectedText, shown.text)}`);
    if (!same(expectedTable, table.bytes, what('OUT_M.xls'))) problems.push(`OUT_M.xls: ${firstDifference(expectedTable, table.bytes)}`);
    if (!same(expectedCsv, csv.bytes, what('CSV'))) problems.push(`CSV: ${firstDifference(expectedCsv, csv.bytes)}`);
    if (problems.length > 0) failures.push(`${job.name}: ${problems.join('; ')}`);
  }
  return failures;
}

async function continuingJobs(page, downloads, jobs, opts, inputs, work) {
  const resident = path.join(work, 'resident');
  fs.rmSync(resident, { recursive: true, force: true });
  // Case jobs are never the resident solver's: the others, in their order.
  const sent = jobs.map((job, k) => ({ job, input: path.join(inputs, `${k + 1}.txt`) }))
    .filter(({ job }) => job.keys.length === 0);
  execFileSync(opts['resident-tables'], [resident, ...sent.map(({ input }) => input)]);
  const failures = [];
  for (const [k, { job }] of sent.entries()) {
    const url = pathToFileURL(opts.page).href + jobQuery(job, { force: '1', accuracy: '0', continue: '1' });
    const shown = await openJob(page, url);
    if (shown.state !== 'solved') {
      failures.push(`${job.name}, continuing: not solved: ${shown.status}`);
      continue;
    }
    const table = await downloads.take('#download-table');
    const expectedTable = fs.readFileSync(path.join(resident, `${k + 1}.xls`));
    const expectedText = fs.readFileSync(path.join(resident, `${k + 1}.txt`));
    const problems = [];
    const what = (form) => `${job.name}, continuing: ${form}`;
    if (!same(expectedText, shown.text, what('#table'))) problems.push(`#table: ${firstDifference(expectedText, shown.text)}`);
    if (!same(expectedTable, table.bytes, what('OUT_M.xls'))) problems.push(`OUT_M.xls: ${firstDifference(expectedTable, table.bytes)}`);
    if (problems.length > 0) failures.push(`${job.name}, continuing: ${problems.join('; ')}`);
  }
  return failures;
}

// The form as a person uses it, by keyboard (on the page's portable
// shooting path): a decimal comma typed into
// Poisson's ratio is refused at its field and kept in the address; ↑ on the
// corrected value steps it, and the job is solved again from what was typed.
async function typedJob(browser, opts, inputs) {
  const problems = [];
  const page = await browser.newPage();
  await page.goto(pathToFileURL(opts.page).href);
  await page.waitForFunction(() => document.body.dataset.state === 'solved', { timeout: 60000 });
  // WebAssembly here has no SIMD: the portable lockstep path.
  const shooting = await page.evaluate(() => document.body.dataset.shootingPath);
  if (shooting !== 'interleaved') problems.push(`the shooting runs on the ${shooting} path`);
  const field = '#field-poisson_ratio';
  await page.click(field, { clickCount: 3 });
  await page.keyboard.type('0,3');
  await page.waitForFunction(() => document.body.dataset.state === 'refused', { timeout: 20000 });
  const refusal = await page.evaluate(() => ({
    message: document.getElementById('messages-poisson_ratio').textContent,
    invalid: document.getElementById('field-poisson_ratio').getAttribute('aria-invalid'),
    address: new URLSearchParams(location.search).get('poisson_ratio'),
  }));
  if (!refusal.message.includes('decimal comma') || refusal.invalid !== 'true') {
    problems.push(`a decimal comma is shown as ${JSON.stringify(refusal)}`);
  }
  if (refusal.address !== '0,3') problems.push(`the address holds poisson_ratio=${refusal.address}`);
  await page.click(field, { clickCount: 3 });
  await page.keyboard.type('0.3');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Tab');
  await page.waitForFunction(() => document.body.dataset.state === 'solved' &&
    new URLSearchParams(document.body.dataset.solvedQuery).get('poisson_ratio') === '0.4', { timeout: 20000 });
  const text = await page.evaluate(() => document.getElementById('table').textContent);
  const file = path.join(inputs, 'typed.txt');
  fs.writeFileSync(file, 'name\tunit\tvalue\n' + names.map((name, i) =>
    `${name}\t-\t${['0', '0', '206000', '0.4', '3', '1000', '10', '50', '4'][i]}\n`).join(''));
  const expected = plateCtl(opts['plate-ctl'], ['--input', file]);
  if (!same(expected, text, 'typed job: #table')) problems.push(`#table: ${firstDifference(expected, text)}`);
  await page.close();
  return problems.length > 0 ? [`typed job: ${problems.join('; ')}`] : [];
}

// The worked example at N = 40 with its error estimate, which must be what
// plate_ctl solve --accuracy says; then the page's screenshot.
async function screenshot(browser, opts, inputs) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(`${pathToFileURL(opts.page).href}?interval_count=40&panels=1`);
  await page.waitForFunction(() => document.body.dataset.state === 'solved' && document.body.dataset.estimate === 'done',
    { timeout: 60000 });
  const block = await page.evaluate(() => document.getElementById('accuracy-text').textContent);
  const file = path.join(inputs, 'estimated.txt');
  fs.writeFileSync(file, 'name\tunit\tvalue\n' + names.map((name, i) =>
    `${name}\t-\t${['0', '0', '206000', '0.3', '3', '1000', '10', '50', '40'][i]}\n`).join(''));
  const said = spawnSync(opts['plate-ctl'], ['solve', '--input', file, '--accuracy'], { encoding: 'utf8' }).stderr;
  const start = said.indexOf('plate_ctl: accuracy');
  const lines = said.slice(start).split('\n');
  const expected = [lines[0].replace('plate_ctl: ', ''), ...lines.slice(1).filter((l, k, all) =>
    all.slice(0, k + 1).every((m) => m.startsWith('  ')))].join('\n') + '\n';
  const failures = start < 0 || expected !== block
    ? [`error estimate: the page says ${JSON.stringify(block)}, plate_ctl ${JSON.stringify(expected)}`] : [];
  // The table as text, with the solver's header in Japanese.
  await page.evaluate(() => { document.querySelector('#table-box details').open = true; });
  fs.mkdirSync(path.dirname(opts.screenshot), { recursive: true });
  await page.screenshot({ path: opts.screenshot, fullPage: true });
  await page.close();
  return failures;
}

async function main() {
  const opts = options();
  const jobs = readJobs(opts.jobs);
  const work = opts.work;
  const inputs = path.join(work, 'inputs');
  fs.rmSync(inputs, { recursive: true, force: true });
  fs.mkdirSync(inputs, { recursive: true });
  const started = Date.now();
  const browser = await puppeteer.launch({
    executablePath: opts.chromium, headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  let failures = [];
  try {
    // Fresh jobs depend on no other: four tabs share them.
    const tabs = 4;
    const passes = await Promise.all(Array.from({ length: tabs }, async (_, tab) => {
      const context = await browser.createBrowserContext();
      const fresh = await context.newPage();
      const downloads = new Downloads(fresh, context, path.join(work, `downloads-${tab + 1}`));
      await downloads.start();
      const found = await freshJobs(fresh, downloads, jobs, opts, inputs, tab, tabs);
      await context.close();
      return found;
    }));
    failures = failures.concat(...passes);

    // A new tab: the resident solver's first job starts from a fresh record.
    const context = await browser.createBrowserContext();
    const continuing = await context.newPage();
    const continuingDownloads = new Downloads(continuing, context, path.join(work, 'downloads'));
    await continuingDownloads.start();
    failures = failures.concat(await continuingJobs(continuing, continuingDownloads, jobs, opts, inputs, work));
    await context.close();

    failures = failures.concat(await typedJob(browser, opts, inputs));
    failures = failures.concat(await screenshot(browser, opts, inputs));
  } finally {
    await browser.close();
  }
  for (const failure of failures) console.log(`FAILED ${failure}`);
  if (nanSignsOnly.length > 0) {
    console.log(`${nanSignsOnly.length} tables differ from the native ones in the signs of NaNs alone:`);
    for (const what of nanSignsOnly) console.log(`  ${what}`);
  }
  const total = jobs.length + jobs.filter((job) => job.keys.length === 0).length + 2;
  console.log(`${jobs.length} jobs opened fresh, those of the resident solver again continuing, in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  console.log(`${total - failures.length} passed, ${failures.length} failed`);
  process.exit(failures.length > 0 ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
