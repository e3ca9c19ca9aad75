'use strict';
// The box demo on a synchronous Worker, stepped by synchronize.
const test = require('node:test');
const assert = require('node:assert');
const { sdk, configUri, frameCount, recordFrames, judge, checkEachFrameOnce, expectSameAsCHost } = require('./demoRun');

test('a synchronous Worker tracks the box demo within its criteria', () => {
  const worker = sdk.setupTrackingSimple(true);
  const recorder = recordFrames(worker);
  let answers = 0;
  worker.createTracker(configUri, (error, answer) => {
    ++answers;
    assert.strictEqual(error, '');
  });
  assert.strictEqual(answers, 1, 'the answer comes before createTracker returns');
  recorder.listenCameraTransform();
  for (let calls = 0; recorder.frames.length < frameCount && calls < frameCount + 10; ++calls) worker.synchronize();
  assert.strictEqual(recorder.frames.length, frameCount);
  checkEachFrameOnce(recorder.frames, true);
  const { failures, summary } = judge(recorder.frames);
  console.log(`synchronous: ${summary}`);
  assert.deepStrictEqual(failures, []);
  // The wrappers of frame 0 are still readable after the run, and equal
  // what a C host copies of that frame.
  expectSameAsCHost(recorder.frames[0].images[0]);
  worker.stop();
});
