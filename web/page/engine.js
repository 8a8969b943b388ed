// The solver's calls (web/src/page_calls.cpp) as JavaScript methods, for the
// page and for its worker. Text goes in as UTF-8 bytes; answers come back as
// JSON, text or bytes copied out of the module's memory.
'use strict';

// JSON cannot hold a NaN or an infinity: the module writes them as strings.
function plateNumber(value) {
  return value === 'NaN' || value === 'Infinity' || value === '-Infinity' ? Number(value) : value;
}

class PlateEngine {
  constructor(module) {
    this.module = module;
    this.encoder = new TextEncoder();
    this.decoder = new TextDecoder();
  }

  static async create() {
    return new PlateEngine(await createPlateEngine());
  }

  // Calls `call(pointer, size)` with `text` (a string or bytes) in the
  // module's memory.
  withBytes(text, call) {
    const bytes = typeof text === 'string' ? this.encoder.encode(text) : text;
    const m = this.module;
    const pointer = m._page_alloc(bytes.length);
    m.HEAPU8.set(bytes, pointer);
    try {
      return call(pointer, bytes.length);
    } finally {
      m._page_free(pointer);
    }
  }

  bytesAt(pointer, size) {
    return this.module.HEAPU8.slice(pointer, pointer + size);
  }

  answerBytes() {
    return this.bytesAt(this.module._page_answer_data(), this.module._page_answer_size());
  }

  answerText() {
    return this.decoder.decode(this.answerBytes());
  }

  answerJson() {
    const answer = JSON.parse(this.answerText());
    if (answer.error) throw new Error(answer.error);
    return answer;
  }

  // The parameters, unit systems and table header that the form is built from.
  describe() {
    this.module._page_describe();
    return this.answerJson();
  }

  // The parameter file of `values` (name to text), laid out as plate_ctl
  // lays out --set.
  layOut(values) {
    const lines = Object.keys(values).map((name) => `${name}=${values[name]}`).join('\n');
    this.withBytes(lines, (p, n) => this.module._page_lay_out(p, n));
    return this.answerText();
  }

  // The checks of "plate_ctl check", the parameters as read and the job's size.
  check(file, unitIndex) {
    this.withBytes(file, (p, n) => this.module._page_check(p, n, unitIndex));
    return this.answerJson();
  }

  // Solves a job: from a fresh record, or from `record` (the bytes of the
  // record another job left). Returns the answer, the rows (eleven values a
  // row), the table's bytes and text, and the record the job left.
  solve(file, record) {
    const m = this.module;
    if (record) m.HEAPU8.set(record, m._page_record_data());
    this.withBytes(file, (p, n) => m._page_solve(p, n, record ? 1 : 0));
    const answer = this.answerJson();
    const rowsPointer = m._page_rows_data();
    const rowCount = m._page_rows_count();
    const rows = new Float64Array(m.HEAPU8.buffer.slice(rowsPointer, rowsPointer + rowCount * 88));
    const table = this.bytesAt(m._page_table_data(), m._page_table_size());
    m._page_table_text();
    const text = this.answerText();
    const recordAfter = this.bytesAt(m._page_record_data(), m._page_record_size());
    return { answer, rows, table, text, record: recordAfter };
  }

  // The last solved job's rows as CSV bytes.
  csv(unitIndex) {
    this.module._page_results_csv(unitIndex);
    return this.answerBytes();
  }

  estimateError(file, unitIndex) {
    this.withBytes(file, (p, n) => this.module._page_estimate_error(p, n, unitIndex));
    return this.answerJson();
  }

  recordSize() {
    return this.module._page_record_size();
  }
}
