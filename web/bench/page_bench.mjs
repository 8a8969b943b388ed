// The page's side of the benchmark (run_bench.sh): the worked example at N
// intervals solved by the page's module in headless Chromium, as the page
// solves it (page_solve: solve_and_summarize, then the rows, the table and
// its text copied out), the median of the repetitions; and the time that
// the page's worker reports for the same job opened from its address.
//
//   node page_bench.mjs CHROMIUM PAGE N REPETITIONS
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [chromium, page, intervals, repetitions] = process.argv.slice(2);
const browser = await puppeteer.launch({ executablePath: chromium, headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] });
try {
  const tab = await browser.newPage();
  await tab.goto(`${pathToFileURL(page).href}?interval_count=${intervals}&accuracy=0`);
  await tab.waitForFunction(() => document.body.dataset.state === 'solved', { timeout: 120000 });
  const status = await tab.evaluate(() => document.getElementById('status').textContent);
  const worker = Number(/in ([\d.]+) ms/.exec(status)[1]);
  const median = await tab.evaluate(async (n, count) => {
    const engine = await PlateEngine.create();
    const file = engine.layOut({ load_type: '0', boundary_type: '0', elastic_modulus: '206000',
      poisson_ratio: '0.3', thickness: '3', load: '1000', start_radius: '10', end_radius: '50',
      interval_count: String(n) });
    const times = [];
    for (let i = 0; i < count; ++i) {
      const started = performance.now();
      engine.solve(file, null);
      times.push(performance.now() - started);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  }, intervals, Number(repetitions));
  console.log(`page_solve\t${median.toFixed(2)}`);
  console.log(`worker_first_solve\t${worker.toFixed(2)}`);
} finally {
  await browser.close();
}
