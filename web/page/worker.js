// The page's worker: solves jobs, makes their CSV and estimates their error
// away from the page's thread, one request at a time. It starts with the
// module and engine.js before it (the page builds it from their text), and
// answers each request with a message of the same id.
'use strict';

let workerEngine = null;
const waiting = [];

function answer(request, body, transfer) {
  postMessage(Object.assign({ id: request.id, type: request.type }, body), transfer || []);
}

function handle(request) {
  const started = performance.now();
  try {
    if (request.type === 'solve') {
      const solved = workerEngine.solve(request.file, request.record);
      const ms = performance.now() - started;
      answer(request, {
        answer: solved.answer, rows: solved.rows, table: solved.table, text: solved.text,
        record: solved.record, ms,
      }, [solved.rows.buffer, solved.table.buffer, solved.record.buffer]);
    } else if (request.type === 'csv') {
      const bytes = workerEngine.csv(request.units);
      answer(request, { bytes }, [bytes.buffer]);
    } else if (request.type === 'estimate') {
      answer(request, { estimate: workerEngine.estimateError(request.file, request.units),
                        ms: performance.now() - started });
    }
  } catch (error) {
    answer(request, { error: String(error && error.message ? error.message : error) });
  }
}

onmessage = (event) => {
  if (workerEngine) handle(event.data);
  else waiting.push(event.data);
};

PlateEngine.create().then((created) => {
  workerEngine = created;
  postMessage({ type: 'ready' });
  for (const request of waiting.splice(0)) handle(request);
}, (error) => postMessage({ type: 'failed', error: String(error) }));
