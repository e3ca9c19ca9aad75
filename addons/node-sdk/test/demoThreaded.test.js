'use strict';
// The box demo on a threaded Worker, pumped by a timer.
const test = require('node:test');
const assert = require('node:assert');
const { sdk, configUri, frameCount, recordFrames, judge, checkEachFrameOnce } = require('./demoRun');

test('a threaded Worker pumped by a timer tracks the box demo within its criteria', async () => {
  let worker;
  sdk.setupTracking((w) => { worker = w; }, false);
  const recorder = recordFrames(worker);
  let answers = 0;
  worker.createTracker(configUri, (error) => {
    ++answers;
    assert.strictEqual(error, '');
  });
  // The SDK keeps only the newest undelivered frame: a pace the timer keeps
  // up with on a loaded machine, so that no frame is passed over.
  worker.sendCommand('{"name":"setTargetFPS","param":{"targetFPS":20}}', () => {});
  await new Promise((resolve, reject) => {
    const deadline = Date.now() + 240000;
    const timer = setInterval(() => {
      worker.synchronize();
      if (recorder.frames.length >= frameCount || Date.now() > deadline) {
        clearInterval(timer);
        worker.stop();
        recorder.frames.length >= frameCount ? resolve() : reject(new Error(`${recorder.frames.length} frames`));
      }
    }, 1);
  });
  assert.strictEqual(answers, 1);
  checkEachFrameOnce(recorder.frames);
  const { failures, summary } = judge(recorder.frames);
  console.log(`threaded: ${summary}`);
  assert.deepStrictEqual(failures, []);
});
