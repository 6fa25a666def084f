// Reads one table of an .mdb file with mdb-reader and prints it in a fixed tab-separated form,
// so that the C++ tests can compare it with mdbtools and with what they wrote:
//
//   line 1  the user tables of the file, separated by tabs
//   line 2  the column names of TABLE
//   line 3  the column types, "type:size" with the size in bytes as the file stores it
//   line 4  the row count that the table definition claims
//   then    one line per row
//
// Fields are escaped as velmora-dump escapes them (\\ \t \n \r); a null is printed as \N.
// Currency values that are whole numbers print without decimals. Without TABLE only line 1
// is printed. Exit 1 on any failure, with the reason on stderr.
//
// mdb-reader decodes currency slowly (tens of microseconds a value), so for large tables
// --currency-sample=N decodes currency columns only in the first and the last N rows and
// prints \? for the others; every other column is read in full.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function escapeText(text) {
  return text.replace(/[\\\t\n\r]/g, (c) => ({ "\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r" })[c]);
}

function formatValue(value, type) {
  if (value === null || value === undefined) return "\\N";
  if (type === "currency") return String(value).replace(/\.0000$/, "");
  if (typeof value === "string") return escapeText(value);
  if (typeof value === "boolean") return value ? "1" : "0";
  if (value instanceof Date) return value.toISOString();
  if (Buffer.isBuffer(value)) return value.toString("hex").toUpperCase();
  return escapeText(String(value));
}

function main(argv) {
  let sample = Infinity;
  if (argv.length === 3 && argv[2].startsWith("--currency-sample=")) {
    sample = Number(argv.pop().slice("--currency-sample=".length));
  }
  if (argv.length < 1 || argv.length > 2 || !(sample >= 0)) {
    process.stderr.write("usage: node read-mdb.mjs FILE.mdb [TABLE [--currency-sample=N]]\n");
    return 2;
  }
  const reader = new MDBReader(readFileSync(argv[0]));
  const lines = [reader.getTableNames().map(escapeText).join("\t")];
  if (argv.length === 2) {
    const table = reader.getTable(argv[1]);
    const columns = table.getColumns();
    lines.push(columns.map((c) => escapeText(c.name)).join("\t"));
    lines.push(columns.map((c) => `${c.type}:${c.size}`).join("\t"));
    lines.push(String(table.rowCount));
    const rows = table.getData({
      columns: columns.filter((c) => sample === Infinity || c.type !== "currency").map((c) => c.name),
    });
    if (sample !== Infinity) {
      const currency = columns.filter((c) => c.type === "currency").map((c) => c.name);
      const head = Math.min(sample, rows.length);
      const tail = Math.min(sample, rows.length - head);
      const merge = (offset, limit) => {
        table.getData({ columns: currency, rowOffset: offset, rowLimit: limit }).forEach((values, i) => {
          Object.assign(rows[offset + i], values);
        });
      };
      if (currency.length > 0 && head > 0) merge(0, head);
      if (currency.length > 0 && tail > 0) merge(rows.length - tail, tail);
    }
    for (const row of rows) {
      lines.push(columns.map((c) => (c.name in row ? formatValue(row[c.name], c.type) : "\\?")).join("\t"));
    }
  }
  process.stdout.write(lines.join("\n") + "\n");
  return 0;
}

try {
  process.exitCode = main(process.argv.slice(2));
} catch (error) {
  process.stderr.write(`read-mdb: ${error && error.message ? error.message : error}\n`);
  process.exitCode = 1;
}
