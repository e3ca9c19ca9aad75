'use strict';
// The module's exports, the input format list and the argument checks.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { load, scratch, writeFake, fakeArguments, reduce } = require('./support');

const sdk = load();

test('exports in order', () => {
  assert.deepStrictEqual(Object.keys(sdk), ['convertModelInputFormats', 'convertModel', 'reduceModel']);
});

test('input formats: 26 strings, every call the same', () => {
  const formats = sdk.convertModelInputFormats();
  assert.strictEqual(formats.length, 26);
  assert.strictEqual(formats[0], '.jt');
  assert.strictEqual(formats[25], '.sldprt');
  assert.ok(!formats.includes('.dxf'));
  assert.deepStrictEqual(sdk.convertModelInputFormats(1, 'x'), formats);
});

const convertMessage = 'Please pass inputFilename(String), outputFilename(String), qualityInPercent(Number), ' +
  'progressCallback(Function)';
const optionsMessage = 'options must be an object with timeLimit (Number of milliseconds above 0) and signal ' +
  '(AbortSignal)';
const reduceMessage = 'Please pass inputFilename(String), outputFilename(String), targetSizeInPercent(Number), ' +
  'removeHiddenGeometry(Boolean), progressCallback(Function), tsnxPath(String)';

test('wrong arguments throw a TypeError at once and queue nothing', async () => {
  const folder = scratch('types');
  const program = writeFake(folder, 'exit 0');
  let called = 0;
  const callback = () => { ++called; };
  const cases = [
    [() => sdk.convertModel('a.step', 'b.glb', 100), convertMessage],
    [() => sdk.convertModel(1, 'b.glb', 100, callback), convertMessage],
    [() => sdk.convertModel('a.step', 'b.glb', '100', callback), convertMessage],
    [() => sdk.convertModel('a.step', 'b.glb', 100, callback, 5000), optionsMessage],
    [() => sdk.convertModel('a.step', 'b.glb', 100, callback, null), optionsMessage],
    [() => sdk.convertModel('a.step', 'b.glb', 100, callback, { timeLimit: 0 }), optionsMessage],
    [() => sdk.convertModel('a.step', 'b.glb', 100, callback, { timeLimit: NaN }), optionsMessage],
    [() => sdk.convertModel('a.step', 'b.glb', 100, callback, { timeLimit: Infinity }), optionsMessage],
    [() => sdk.convertModel('a.step', 'b.glb', 100, callback, { timeLimit: '100' }), optionsMessage],
    [() => sdk.convertModel('a.step', 'b.glb', 100, callback, { signal: {} }), optionsMessage],
    [() => sdk.convertModel('a.step', 'b.glb', 100, callback, { signal: true }), optionsMessage],
    [() => sdk.reduceModel('a.glb', 'b.glb', 0.5, 1, callback, program), reduceMessage],
    [() => sdk.reduceModel('a.glb', 'b.glb', 0.5, true, callback), reduceMessage],
    [() => sdk.reduceModel('a.glb', 'b.glb', 0.5, true, 'f', program), reduceMessage],
    [() => sdk.reduceModel('a.glb', 'b.glb', 0.5, true, callback, program, 'yes'), reduceMessage],
  ];
  for (const [call, message] of cases) {
    assert.throws(call, (error) => error instanceof TypeError && error.message === message);
  }
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.strictEqual(called, 0);
  assert.ok(!fs.existsSync(path.join(folder, 'args.txt')), 'no child was started');
});

test('a path with forward slashes reaches the worker unchanged', async () => {
  const folder = scratch('slashes');
  const program = writeFake(folder, 'exit 0');
  const { result } = await reduce(sdk, 'C:/models/part.step', 'out.glb', 100, false, program);
  assert.deepStrictEqual(result, { returnCode: 0, textureCoordinatesDropped: false });
  assert.deepStrictEqual(fakeArguments(folder), ['-i', 'C:/models/part.step', '-e', 'out.glb']);
});
