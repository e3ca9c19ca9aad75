'use strict';
// The data classes on the demo's first frames.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const support = require('./support');

const sdk = support.load();
const configUri = 'file:' + path.join(support.demoDir, 'boxTracker.json');

function firstFrames(count) {
  const w = sdk.setupTrackingSimple(true);
  const frames = [];
  let current = {};
  w.registerImageCallback((image) => { current.image = image; });
  w.registerIntrinsicCallback((intrinsic) => { current.intrinsic = intrinsic; });
  w.registerExtrinsicCallback((pose) => { current.pose = pose; });
  w.registerTrackingStateCallback(() => { frames.push(current); current = {}; });
  w.createTracker(configUri, () => {});
  while (frames.length < count) w.synchronize();
  w.stop();
  return frames;
}

const frames = firstFrames(3);

test('copyToBuffer writes RGBA from byte 0 of the whole ArrayBuffer, and only into room it has', () => {
  const image = frames[0].image;
  const size = image.getWidth() * image.getHeight() * 4;
  const whole = new Uint8ClampedArray(size);
  const result = image.copyToBuffer(whole);
  assert.ok(Buffer.isBuffer(result) && result.length === size);
  const alpha = [];
  for (let i = 3; i < 4 * 16; i += 4) alpha.push(whole[i]);
  const backing = new ArrayBuffer(size + 16);
  const view = new Uint8Array(backing, 16);
  const viewResult = image.copyToBuffer(view);
  assert.strictEqual(viewResult.length, size + 16, 'the Buffer covers the whole ArrayBuffer');
  assert.ok(Buffer.from(backing, 0, size).equals(Buffer.from(whole.buffer)), 'written from byte 0');

  const small = new Uint8Array(size - 1).fill(7);
  assert.throws(() => image.copyToBuffer(small), { name: 'TypeError', message: 'Wrong arguments, buffer too small' });
  assert.ok(small.every((v) => v === 7), 'nothing written');
  assert.throws(() => image.copyToBuffer([0, 0, 0, 0]), { name: 'TypeError', message: 'Wrong arguments' });
  assert.throws(() => image.copyToBuffer(new ArrayBuffer(size)), { name: 'TypeError', message: 'Wrong arguments' });
});

test('wrappers stay valid after their frame, and frames differ', () => {
  const a = frames[0].pose.getModelViewMatrix(), b = frames[2].pose.getModelViewMatrix();
  assert.strictEqual(a.length, 16);
  assert.notDeepStrictEqual(a, b);
  assert.strictEqual(frames[0].pose.getValid(), true);
  assert.strictEqual(frames[0].image.getWidth(), 640);
  assert.strictEqual(frames[0].image.getHeight(), 480);
});

test('Intrinsic getters and the projection matrix', () => {
  const intrinsic = frames[0].intrinsic;
  assert.strictEqual(intrinsic.getW(), 640);
  assert.strictEqual(intrinsic.getH(), 480);
  assert.ok(Math.abs(intrinsic.getFx() - 1.14) < 1e-6);
  assert.ok(Math.abs(intrinsic.getFy() - 1.52) < 1e-6);
  assert.ok(Math.abs(intrinsic.getCx() - 0.5) < 1e-6);
  assert.throws(() => intrinsic.getProjectionMatrix(0.1, 1000, 640), { name: 'TypeError', message: 'Wrong arguments' });
  assert.throws(() => intrinsic.getProjectionMatrix('0.1', 1000, 640, 480), TypeError);
  const m = intrinsic.getProjectionMatrix(0.1, 1000, 640, 480);
  // The frustum of a centred camera on a screen of the image's size: 2 fx, 2 fy.
  assert.ok(Math.abs(m[0] - 2 * 1.14) < 1e-4 && Math.abs(m[5] - 2 * 1.52) < 1e-4, JSON.stringify(m));
  assert.strictEqual(m[11], -1);
});

test('the projection matrix equals the C interface\'s for the same intrinsics', () => {
  // near, far, screen width, screen height; negative planes take the C
  // interface's defaults; a zero screen side or far == near fail there.
  const screens = [[0.1, 1000, 640, 480], [0.5, 50, 1280, 720], [1, 100, 480, 640], [-1, -1, 640, 480],
    [0.1, 1000, 0, 480], [2, 2, 640, 480]];
  const out = path.join(support.scratchFolder(), 'frame0.raw');
  // The helper carries its own sanitizer runtime where the tree has one, so
  // it runs without the runtime preloaded into node.
  const env = { ...process.env };
  delete env.LD_PRELOAD;
  const lines = execFileSync(support.config.frameDump, [configUri, out, ...screens.flat().map(String)],
    { encoding: 'utf8', env }).trim().split('\n');
  assert.strictEqual(lines.length, 1 + screens.length, lines.join('\n'));
  screens.forEach((screen, i) => {
    const got = frames[0].intrinsic.getProjectionMatrix(...screen);
    const line = lines[1 + i];
    if (line === 'none') {
      assert.strictEqual(got, undefined, `screen ${screen}`);
      return;
    }
    // The C side's floats printed with nine digits read back exactly.
    assert.deepStrictEqual(got, line.split(' ').map((v) => Math.fround(Number(v))), `screen ${screen}`);
  });
  assert.ok(lines.slice(1).filter((l) => l === 'none').length === 2, 'both degenerate screens fail');
});

test('instances made by JavaScript have no handle', () => {
  for (const Class of [sdk.Image, sdk.Extrinsic, sdk.Intrinsic, sdk.SimilarityTransform]) {
    const made = new Class(1, 2);
    const called = Class();
    assert.ok(made instanceof Class && called instanceof Class);
  }
  assert.strictEqual(new sdk.Image().getWidth(), 0);
  assert.strictEqual(new sdk.Extrinsic().getModelViewMatrix(), undefined);
  assert.strictEqual(new sdk.Extrinsic().getValid(), false);
  assert.strictEqual(new sdk.SimilarityTransform().getT(), undefined);
  assert.strictEqual(new sdk.Intrinsic().getProjectionMatrix(1, 2, 3, 4), undefined);
  assert.ok(Buffer.isBuffer(new sdk.Image().copyToBuffer(new Uint8Array(4))));
});
