'use strict';
// The Worker's argument checks, command texts and utilities.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');

const sdk = support.load();
const configPath = path.join(support.demoDir, 'boxTracker.json');
const f = () => {};

test('every argument check throws its TypeError and pushes nothing', () => {
  const w = sdk.setupTrackingSimple(true);
  const attribute = 'Wrong arguments, need attribute name and attribute value';
  const pose = 'Wrong arguments, first should be translation (vec3), second rotation (quaternion, x,y,z,w)';
  const binary = 'Wrong arguments, need jsonstring and function or jsonstring and arraybuffer and function';
  const cases = [
    ['addCameraCalibrationDB', [], 'Wrong arguments'],
    ['addCameraCalibrationDB', [1], 'Wrong arguments'],
    ['createTracker', ['file:x'], 'Wrong arguments'],
    ['createTracker', ['file:x', f, 1], 'Wrong arguments'],
    ['createTracker', [1, f], 'Wrong arguments'],
    ['createTrackerFromString', ['a', f], 'Wrong arguments'],
    ['createTrackerFromString', ['a', 'b', 'c', 'd', f], 'Wrong arguments'],
    ['createTrackerFromString', ['a', 'b', 1, f], 'Wrong arguments'],
    ['setAttribute', ['a'], attribute],
    ['setAttribute', ['a', 1], attribute],
    ['getAttribute', ['a', 'b'], attribute],
    ['sendCommand', ['{}'], attribute],
    ['setInitPose', [[0, 0, 0], [0, 0, 0]], pose],
    ['setInitPose', [[0, 0, 0], [0, 0, 0, 1], 1], pose],
    ['setInitPose', [[0, 0, NaN], [0, 0, 0, 1]], pose],
    ['setInitPose', [[0, 0, Infinity], [0, 0, 0, 1]], pose],
    ['setInitPose', ['abc', [0, 0, 0, 1]], pose],
    ['sendBinaryCommand', ['{}'], binary],
    ['sendBinaryCommand', ['{}', new ArrayBuffer(4), f], binary],
    ['sendBinaryCommand', ['{}', [1, 2], f], binary],
  ];
  for (const [method, args, message] of cases) {
    assert.throws(() => w[method](...args), { name: 'TypeError', message }, `${method}(${args.length} arguments)`);
  }
  assert.doesNotThrow(() => w.setInitPose([0, 0, 0.5], [0, 0, 0, 1]));
  // A method called on another receiver fails with the engine's own TypeError.
  assert.throws(() => sdk.Worker.prototype.synchronize.call({}), TypeError);
});

test('createTrackerFromString names its command "create" + word + "FromString"', () => {
  const w = sdk.setupTrackingSimple(true);
  const text = fs.readFileSync(configPath, 'utf8');
  const answers = [];
  w.createTrackerFromString(text, configPath, (error, answer) => answers.push([error, answer]));
  assert.strictEqual(answers.length, 1);
  assert.strictEqual(answers[0][0], '');
  assert.match(answers[0][1], /ModelTracker/);
  w.createTrackerFromString(text, configPath, 'Special', (error) => answers.push([error]));
  assert.strictEqual(answers.length, 2);
  assert.strictEqual(JSON.parse(answers[1][0]).commandName, 'createSpecialFromString');
  w.stop();
});

test('names with quotes, backslashes and line feeds reach the tracker intact', () => {
  const w = sdk.setupTrackingSimple(true);
  w.createTracker('file:' + configPath, f);
  const name = 'odd "name" \\ with\nline';
  const value = 'value "\\\n\t\u00e4\u0001';
  // At DEBUG the worker logs each refused command's error, whose info names
  // the attribute and the value as the tracker read them.
  const lines = [];
  w.registerLogCallback((line) => lines.push(line));
  sdk.setLogLevel(3);
  let error;
  w.setAttribute(name, value);
  w.getAttribute(name, (e) => { error = e; });
  w.synchronize();
  w.synchronize();
  sdk.setLogLevel(2);
  assert.ok(error, 'the unknown attribute is refused');
  assert.ok(JSON.parse(error).info.includes(name), JSON.parse(error).info);
  const refusals = lines.map((l) => /^DEBUG: Failed processing JsonCommand with error:\n([\s\S]*)$/.exec(l))
    .filter(Boolean).map((m) => JSON.parse(m[1]));
  const set = refusals.find((e) => e.commandName === 'setAttribute');
  assert.ok(set, 'the setAttribute refusal is logged');
  assert.ok(set.info.startsWith(`${name} :: ${value} :: `), JSON.stringify(set.info));
  w.stop();
});

test('setInitPose sends its numbers with six significant digits', () => {
  const w = sdk.setupTrackingSimple(true);
  w.createTracker('file:' + configPath, f);
  const lines = [];
  w.registerLogCallback((line) => lines.push(line));
  sdk.setLogLevel(3);
  w.setInitPose([0, 0, 0.5], [0, 0, 0, 1]);
  w.setInitPose([123456789, 0.00001234, -2.5], [0.1, 0.2, 0.3, 0.9]);
  w.synchronize();
  w.synchronize();
  sdk.setLogLevel(2);
  w.stop();
  const sent = lines.filter((l) => l.includes('"setInitPose"')).map((l) => /Received JsonCommand: (.*)$/s.exec(l))
    .filter(Boolean).map((m) => m[1]);
  assert.deepStrictEqual(sent, [
    '{ "name":"setInitPose","param": {"t": [0, 0, 0.5], "q": [0, 0, 0, 1]  } }',
    '{ "name":"setInitPose","param": {"t": [1.23457e+08, 1.234e-05, -2.5], "q": [0.1, 0.2, 0.3, 0.9]  } }',
  ]);
});

test('sendBinaryCommand copies its payload: the init data goes out and back in', () => {
  const w = sdk.setupTrackingSimple(true);
  w.createTracker('file:' + configPath, f);
  w.synchronize();
  const got = [];
  w.sendBinaryCommand('{"name":"getInitData"}', (...args) => got.push(args));
  // The step of one synchronize runs the command; the next delivers its answer.
  w.synchronize();
  w.synchronize();
  assert.strictEqual(got.length, 1);
  const [answer, data, error] = got[0];
  assert.strictEqual(error, undefined);
  assert.ok(Buffer.isBuffer(data) && data.length > 0);
  assert.strictEqual(answer, undefined, 'a binary answer carries no JSON answer here');
  const payload = Buffer.from(data);
  const set = [];
  w.sendBinaryCommand('{"name":"setInitData"}', payload, (...args) => set.push(args));
  payload.fill(0xff); // the add-on sent its own copy
  w.synchronize();
  w.synchronize();
  assert.deepStrictEqual(set, [[undefined, undefined, undefined]]);
  const none = [];
  w.sendBinaryCommand('{"name":"pauseTracking"}', null, (...args) => none.push(args));
  w.synchronize();
  w.synchronize();
  assert.strictEqual(none.length, 1);
  assert.strictEqual(none[0][2].commandName, 'pauseTracking');
  w.stop();
});

// The SDK refuses to queue a text that does not parse and never answers it;
// the Worker answers it with an error of the SDK's form at the next pump.
test('a command text that does not parse is answered with an error at the next pump', () => {
  const w = sdk.setupTrackingSimple(true);
  const got = [];
  const cases = [
    { send: (done) => w.sendCommand('{not json', done), message: /^The command text is not valid JSON: /,
      read: ([error, answer]) => ({ error: JSON.parse(error), rest: [answer] }) },
    { send: (done) => w.sendCommand('{"param": 1}', done), message: /names no command/,
      read: ([error, answer]) => ({ error: JSON.parse(error), rest: [answer] }) },
    { send: (done) => w.sendBinaryCommand('[1, 2', Buffer.from([1, 2, 3]), done), message: /not valid JSON/,
      read: ([answer, payload, error]) => ({ error, rest: [answer, payload] }) },
    { send: (done) => w.sendBinaryCommand('{"nodeName": "a"}', done), message: /names no command/,
      read: ([answer, payload, error]) => ({ error, rest: [answer, payload] }) },
  ];
  cases.forEach((c, i) => assert.strictEqual(c.send((...args) => got.push([i, args])), undefined));
  assert.deepStrictEqual(got, [], 'no callback before the Worker is pumped');
  w.synchronize();
  assert.deepStrictEqual(got.map(([i]) => i), [0, 1, 2, 3]);
  for (const [i, args] of got) {
    const { error, rest } = cases[i].read(args);
    assert.strictEqual(error.errorCode, 703, `case ${i}`);
    assert.strictEqual(error.info, 'command text');
    assert.match(error.message, cases[i].message);
    assert.ok(rest.every((v) => v === undefined), `case ${i}: only the error is given`);
  }
  w.synchronize();
  assert.strictEqual(got.length, 4, 'each callback runs once');
  w.stop();
});

test('the camera utilities answer arrays, and undefined for other argument lists', () => {
  const w = sdk.setupTrackingSimple(false);
  const positions = w.getCameraPositionsFromGeometry(JSON.stringify({ type: 'sphere', parameters: { sphereSamples: 5 } }));
  assert.ok(Array.isArray(positions) && positions.length > 0);
  for (const p of positions) assert.ok(p.length === 3 && p.every(Number.isFinite));
  // The same inputs as the C interface's workspace test, which gives 2 sphere
  // positions and 150 camera transforms for this box workspace: the add-on
  // must pass every element through, in order.
  const near = (a, b) => Math.abs(a - b) <= 1e-6;
  const two = w.getCameraPositionsFromGeometry('{"type":"sphere","parameters":{"sphereSamples":3,"sphereRadius":1}}');
  assert.strictEqual(two.length, 2);
  [[-0.549602, 0.666667, -0.503481], [1, 0, 0]].forEach((e, i) =>
    e.forEach((v, k) => assert.ok(near(two[i][k], v), `position ${i}[${k}] = ${two[i][k]}, expected ${v}`)));
  const simple =
    '{"type":"Simple","upVector":[0,1,0],"destination":{"parameters":' +
    '{"boundingBoxMin":[-1,-1,-1],"boundingBoxMax":[1,1,1]}}}';
  const poses = w.getCameraTransformsFromWorkspaceDefinition(simple);
  assert.strictEqual(poses.length, 150);
  for (const pose of poses) {
    assert.deepStrictEqual(Object.keys(pose), ['t', 'q']);
    assert.ok(pose.t.length === 3 && pose.t.every(Number.isFinite));
    assert.ok(pose.q.length === 4 && Math.abs(pose.q.reduce((s, v) => s + v * v, 0) - 1) <= 1e-5);
  }
  assert.strictEqual(w.getCameraPositionsFromGeometry('a', 'b'), undefined);
  assert.strictEqual(w.getCameraTransformsFromWorkspaceDefinition('a', 'b'), undefined);
  assert.strictEqual(w.getCameraTransformsFromWorkspaceDefinition(), undefined);
  assert.deepStrictEqual(w.getCameraTransformsFromWorkspaceDefinition('not json'), []);
});

test('stop calls a function once, and nothing else', () => {
  const w = sdk.setupTrackingSimple(false);
  let calls = 0;
  w.stop(() => ++calls);
  assert.strictEqual(calls, 1);
  w.stop('not a function');
  w.stop(() => ++calls, 1);
  assert.strictEqual(calls, 1);
  assert.strictEqual(typeof w.getVersionString(), 'string');
  assert.match(w.getVersionTimestampString(), /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  assert.deepStrictEqual(JSON.parse(w.getDeviceInfo()), { availableCameras: [] });
});
