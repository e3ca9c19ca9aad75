'use strict';
// Each Worker steps its own kind of SDK worker, and a collected Worker
// leaves neither a worker thread nor callbacks behind.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const support = require('./support');

const configUri = 'file:' + path.join(support.demoDir, 'boxTracker.json');

test('a synchronous Worker made before a threaded one is still stepped synchronously', () => {
  const sdk = support.load();
  const synchronous = sdk.setupTrackingSimple(true);
  const threaded = sdk.setupTrackingSimple(false);
  let answers = 0, states = 0;
  synchronous.registerTrackingStateCallback(() => ++states);
  synchronous.createTracker(configUri, (error) => { ++answers; assert.strictEqual(error, ''); });
  assert.strictEqual(answers, 1, 'createTracker stepped the synchronous worker');
  for (let i = 0; i < 3; ++i) synchronous.synchronize();
  assert.strictEqual(states, 2, 'each synchronize steps one frame');
  synchronous.stop();
  // The threaded Worker is not stepped synchronously: runTrackingOnce does nothing there.
  const lines = [];
  threaded.registerLogCallback((line) => lines.push(line));
  threaded.runTrackingOnce();
  assert.deepStrictEqual(lines, []);
  threaded.unregisterCallbacks();
});

// The child counts all its threads. OpenCV's TBB pool, started by the
// worker thread, grows as more parallel work comes and stays for the
// process; on two processors it holds one thread, which the first tracking
// run starts, so the counts before and after the second run compare our
// threads only.
test('a collected Worker stops its worker thread and calls nothing afterwards', () => {
  const { stdout, stderr, status } = support.runChild(`
    const fs = require('node:fs');
    const threads = () => fs.readdirSync('/proc/self/task').length;
    const configUri = ${JSON.stringify(configUri)};
    const settle = () => { for (let i = 0; i < 5; ++i) global.gc(); };
    function makeTracking(record) {
      let w = sdk.setupTrackingSimple(false);
      w.registerTrackingStateCallback(() => record.calls++);
      w.createTracker(configUri, () => record.calls++);
      // At least 1.5 s of frames, and until the first callback (the tracker
      // starts its renderers before its first frame; slow under sanitizers).
      const start = Date.now();
      while (Date.now() - start < 1500 || (record.calls === 0 && Date.now() - start < 30000)) w.synchronize();
      w = null;
    }
    (async () => {
      makeTracking({ calls: 0 });      // Node starts some threads of its own lazily
      settle();
      await new Promise((r) => setTimeout(r, 200));
      const before = threads();
      const record = { calls: 0 };
      makeTracking(record);
      const during = record.calls;
      settle();
      await new Promise((r) => setTimeout(r, 500));
      console.log('RESULT', JSON.stringify({ before, after: threads(), during, later: record.calls }));
    })();`, { nodeArgs: ['--expose-gc'], processors: 2 });
  assert.strictEqual(status, 0, stderr);
  const result = JSON.parse(stdout.split('\n').find((l) => l.startsWith('RESULT')).slice(7));
  assert.ok(result.during > 0, 'the Worker tracked');
  assert.strictEqual(result.after, result.before, 'no worker thread is left');
  assert.strictEqual(result.later, result.during, 'no callback ran after collection');
  assert.match(stdout, /Removing Worker created\.\.\./);
});
