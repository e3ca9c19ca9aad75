'use strict';
// The bundled box demo tracked from JavaScript: each frame's events gathered
// into records and judged by the criteria kwHost checks for its exit code.
// All workers of a process share one application, so each kind of Worker
// runs the demo in a test file (a process) of its own.
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const support = require('./support');

const sdk = support.load();
const configUri = 'file:' + path.join(support.demoDir, 'boxTracker.json');
const truth = support.readGroundTruth(path.join(support.demoDir, 'groundTruth.txt'));
const frameCount = 100;

// Listens on `worker` and gathers each frame's events into one record; a
// frame ends with its tracking state, the last of its events.
function recordFrames(worker) {
  const frames = [];
  let current = { poses: [], images: [], cameras: [] };
  worker.registerExtrinsicCallback((pose) => current.poses.push(pose));
  worker.registerImageCallback((image) => current.images.push(image));
  worker.registerTrackingStateCallback((text) => {
    current.state = text;
    frames.push(current);
    current = { poses: [], images: [], cameras: [] };
  });
  return {
    frames,
    listenCameraTransform() {
      worker.registerCameraTransformCallback((transform) => current.cameras.push(transform));
    },
  };
}

function judge(frames) {
  const judged = frames.slice(0, frameCount).map((frame, i) => {
    const state = support.stateOf(JSON.parse(frame.state));
    const pose = frame.poses[0];
    if (!pose || !pose.getValid()) return { state, translation: NaN, rotation: NaN };
    return { state, ...support.poseError(support.poseFromModelView(pose.getModelViewMatrix()), truth[i]) };
  });
  return support.evaluate(judged);
}

function checkEachFrameOnce(frames, withCameraTransforms = false) {
  frames.slice(0, frameCount).forEach((frame, i) => {
    assert.strictEqual(frame.poses.length, 1, `frame ${i}: poses`);
    assert.strictEqual(frame.images.length, 1, `frame ${i}: images`);
    if (withCameraTransforms) assert.strictEqual(frame.cameras.length, 1, `frame ${i}: camera transforms`);
  });
}

// Frame 0 as the C interface copies it, from a C host on the same configuration.
function cHostFrame() {
  const out = path.join(support.scratchFolder(), 'frame0.raw');
  const [width, height, bytes] = execFileSync(support.config.frameDump, [configUri, out], { encoding: 'utf8' })
    .trim().split(' ').map(Number);
  const pixels = fs.readFileSync(out);
  return { width, height, bytes, pixels };
}

function rgbaOf(image) {
  const target = new Uint8ClampedArray(image.getWidth() * image.getHeight() * 4);
  image.copyToBuffer(target);
  return target;
}

function expectSameAsCHost(image) {
  const c = cHostFrame();
  assert.deepStrictEqual([image.getWidth(), image.getHeight()], [c.width, c.height]);
  const rgba = rgbaOf(image);
  const expected = Buffer.alloc(c.width * c.height * 4);
  for (let i = 0; i < c.width * c.height; ++i) {
    for (let k = 0; k < 3; ++k) expected[4 * i + k] = c.pixels[c.bytes * i + (c.bytes >= 3 ? k : 0)];
    expected[4 * i + 3] = c.bytes === 4 ? c.pixels[4 * i + 3] : 255;
  }
  assert.ok(Buffer.from(rgba.buffer).equals(expected), 'RGBA bytes differ from the C host\'s');
}

module.exports = { sdk, configUri, frameCount, recordFrames, judge, checkEachFrameOnce, expectSameAsCHost };
