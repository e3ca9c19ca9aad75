// Times fbx-parser (an independent record-level reader) on one FBX file:
// one warm-up parse, then the timed runs; writes the mean seconds of one
// parse to the output file.
// Usage: node fbx_parse_time.js <node_modules> <file> <binary|ascii> <runs> <output>
const path = require('path');
const fs = require('fs');
const [modules, file, form, runsText, output] = process.argv.slice(2);
const { parseBinary, parseText } = require(path.join(modules, 'fbx-parser'));
const bytes = fs.readFileSync(file);
const text = form === 'ascii' ? bytes.toString('utf8') : null;
const parse = () => (text !== null ? parseText(text) : parseBinary(bytes));
parse();
const runs = Math.max(1, Number(runsText));
const start = process.hrtime.bigint();
for (let i = 0; i < runs; ++i) parse();
const seconds = Number(process.hrtime.bigint() - start) / 1e9 / runs;
fs.writeFileSync(output, `${seconds}\n`);
