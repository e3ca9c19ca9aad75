'use strict';
// Each conversion runs in a child process: a translator that crashes, a
// child killed or frozen, an input slower than the time limit and a
// cancelled conversion each reject their promise with why, in one Node host
// that then converts a good file; process.exit during a frozen conversion
// ends the host and its child at once.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { scratch, fixture, config } = require('./support');

// What the host scripts share: finding the conversion child of an input
// (its argv[1]) among the processes, and signalling it.
const findChild = `
  const fs = require('node:fs');
  function childOf(input) {
    for (const entry of fs.readdirSync('/proc')) {
      if (!/^[0-9]+$/.test(entry)) continue;
      try {
        const argv = fs.readFileSync('/proc/' + entry + '/cmdline', 'latin1').split('\\0');
        if (argv[0].endsWith('/orv-model-convert') && argv[1] === input) return Number(entry);
      } catch (error) { /* gone meanwhile */ }
    }
    return 0;
  }
  function signalChild(input, signal) {
    const pid = childOf(input);
    if (pid <= 0) throw new Error('no conversion child of ' + input);
    process.kill(pid, signal);
  }`;

// The processes whose command line names the folder.
function processesNaming(folder) {
  return fs.readdirSync('/proc').filter((entry) => /^[0-9]+$/.test(entry)).filter((entry) => {
    try { return fs.readFileSync(`/proc/${entry}/cmdline`, 'latin1').includes(folder); } catch { return false; }
  });
}

// A flat grid of 2 n² triangles as OBJ text: at n = 800, 36 MB, which take
// the optimised conversion half a second (several under the sanitizers).
function grid(n) {
  const lines = [];
  for (let i = 0; i <= n; ++i) for (let j = 0; j <= n; ++j) lines.push(`v ${i} ${j} 0`);
  for (let i = 0; i < n; ++i) {
    for (let j = 0; j < n; ++j) {
      const a = i * (n + 1) + j + 1;
      lines.push(`f ${a} ${a + 1} ${a + n + 2}`, `f ${a} ${a + n + 2} ${a + n + 1}`);
    }
  }
  return lines.join('\n') + '\n';
}

function step(data) {
  return `ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n${data}\nENDSEC;\nEND-ISO-10303-21;\n`;
}

// The box fixture with lines added at the end of its data section.
function boxWith(lines) {
  const text = fs.readFileSync(fixture('box.step'), 'latin1');
  const end = text.lastIndexOf('ENDSEC;');
  return text.slice(0, end) + lines + '\n' + text.slice(end);
}

test('crashing, killed, frozen, slow and cancelled conversions reject; the host converts a good file after them', () => {
  const folder = scratch('isolation');
  const input = (name, text) => {
    fs.writeFileSync(path.join(folder, name), text, 'latin1');
    return path.join(folder, name);
  };
  const slow = input('grid.obj', grid(800));
  // OpenCASCADE's STEP translator crashes on an empty list where a
  // direction's ratios or a loop's edges belong; the kit's check may drop
  // such an instance (nothing reaches it) or refuse the file before the
  // translator sees it. Whichever happens, the promise settles and the host
  // lives on.
  const crashing = [
    input('direction.step', step("#30 = DIRECTION('',());")),
    input('edge-loop.step', step("#30 = EDGE_LOOP('',());")),
    input('box-direction.step', boxWith("#99990 = DIRECTION('',());")),
    input('box-edge-loop.step', boxWith("#99991 = EDGE_LOOP('',());")),
  ];
  const calls = [
    ...crashing.map((file) => ({ input: file })),
    { input: slow, action: 'kill' },
    { input: slow, action: 'freeze', timeLimit: 1500 },
    { input: slow, timeLimit: 100 },
    { input: slow, action: 'abort' },
    { input: slow, aborted: true },
    // The good file, under the largest time limit there is.
    { input: fixture('box.step'), timeLimit: Number.MAX_VALUE },
  ].map((call, i) => ({ ...call, output: path.join(folder, `out${i}.glb`) }));
  const code = `
    const sdk = require(${JSON.stringify(config.module)});
    ${findChild}
    (async () => {
      const results = [];
      for (const call of ${JSON.stringify(calls)}) {
        const progress = [];
        const controller = new AbortController();
        if (call.aborted) controller.abort();
        const options = { signal: controller.signal };
        if (call.timeLimit) options.timeLimit = call.timeLimit;
        const started = Date.now();
        try {
          const result = await sdk.convertModel(call.input, call.output, 100, (value, stage) => {
            progress.push([value, stage]);
            if (progress.length !== 1) return;
            if (call.action === 'kill') signalChild(call.input, 'SIGKILL');
            if (call.action === 'freeze') signalChild(call.input, 'SIGSTOP');
            if (call.action === 'abort') controller.abort();
          }, options);
          results.push({ triangles: result.numberOfTriangles, progress, ms: Date.now() - started });
        } catch (error) {
          results.push({ message: error.message, progress, ms: Date.now() - started });
        }
      }
      process.stderr.write('RESULTS' + JSON.stringify(results));
    })();`;
  const run = spawnSync(process.execPath, ['-e', code], { encoding: 'utf8', timeout: 120000 });
  // The host ends by itself: no signal, no timeout, every promise settled.
  assert.strictEqual(run.signal, null, run.stderr);
  assert.strictEqual(run.status, 0, run.stderr);
  const results = JSON.parse(run.stderr.split('RESULTS').pop());
  const refused = (i) => `Failed to convert:${calls[i].input}: `;
  crashing.forEach((file, i) => {
    // The model read without the dropped instance (the box's 12 triangles,
    // nothing for a file that holds only it), a refusal by the kit, or the
    // child's crash (a signal, or the sanitizer's exit code 1).
    if (results[i].message === undefined) {
      assert.strictEqual(results[i].triangles, file.includes('box-') ? 12 : 0, file);
    } else {
      assert.match(results[i].message, /^Failed to (convert|transfer model|read):/, file);
      assert.ok(results[i].message.includes(file), results[i].message);
    }
  });
  const n = crashing.length;
  assert.strictEqual(results[n].message, refused(n) + 'the conversion process was ended by signal 9 (Killed)');
  assert.strictEqual(results[n + 1].message,
    refused(n + 1) + 'the conversion took longer than its time limit of 1500 ms and was stopped');
  assert.ok(results[n + 1].ms >= 1500 && results[n + 1].ms < 1500 + 4000, JSON.stringify(results[n + 1]));
  assert.strictEqual(results[n + 2].message,
    refused(n + 2) + 'the conversion took longer than its time limit of 100 ms and was stopped');
  assert.strictEqual(results[n + 3].message, refused(n + 3) + 'the conversion was cancelled');
  assert.deepStrictEqual(results[n + 4], { message: refused(n + 4) + 'the conversion was cancelled', progress: [],
    ms: results[n + 4].ms });
  assert.deepStrictEqual(results[n + 5].triangles, 12, JSON.stringify(results[n + 5]));
  assert.deepStrictEqual(results[n + 5].progress, [[0, 0], [33, 1], [66, 2], [100, 5]]);
  calls.slice(n, -1).forEach((call) => assert.ok(!fs.existsSync(call.output), call.output));
  // The good write removed what the killed ones left; no child outlives it.
  assert.deepStrictEqual(fs.readdirSync(folder).filter((name) => name.startsWith('.ferrox-write-')), []);
  assert.deepStrictEqual(processesNaming(folder), []);
});

test('process.exit during a frozen conversion ends the host and the child at once', () => {
  const folder = scratch('isolation-exit');
  const slow = path.join(folder, 'grid.obj');
  fs.writeFileSync(slow, grid(800));
  const code = `
    const sdk = require(${JSON.stringify(config.module)});
    ${findChild}
    sdk.convertModel(${JSON.stringify(slow)}, ${JSON.stringify(path.join(folder, 'out.glb'))}, 100, () => {
      signalChild(${JSON.stringify(slow)}, 'SIGSTOP');
      setTimeout(() => process.exit(7), 100);
    }).then(() => process.exit(3), () => process.exit(4));`;
  const started = Date.now();
  const run = spawnSync(process.execPath, ['-e', code], { encoding: 'utf8', timeout: 30000 });
  assert.strictEqual(run.signal, null, run.stderr);
  assert.strictEqual(run.status, 7, run.stderr);
  assert.ok(Date.now() - started < 15000);
  assert.deepStrictEqual(processesNaming(folder), []);
});
