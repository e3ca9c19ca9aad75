'use strict';
// Listener registration, the callback handlers and their lines.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const support = require('./support');

const sdk = support.load();
const configUri = 'file:' + path.join(support.demoDir, 'boxTracker.json');
const f = () => {};

test('the registrations check their arguments in order', () => {
  const w = sdk.setupTrackingSimple(true);
  const cases = [
    ['registerExtrinsicCallback', [], 'Wrong arguments'],
    ['registerExtrinsicCallback', [f, 'x'], 'Wrong arguments'],
    ['registerNodeExtrinsicCallback', ['a', 'b'], 'arg length not 3'],
    ['registerNodeExtrinsicCallback', [1, 'b', f], 'arg 1 not string'],
    ['registerNodeExtrinsicCallback', ['a', 2, f], 'arg 2 not string'],
    ['registerNodeExtrinsicCallback', ['a', 'b', 'c'], 'arg 3 not function'],
    ['registerCameraTransformCallback', [], 'arg length not 1'],
    ['registerCameraTransformCallback', ['x'], 'arg 1 not function'],
    ['registerAnchorTransformCallback', ['a'], 'arg length not 2'],
    ['registerAnchorTransformCallback', [1, f], 'arg 1 not string'],
    ['registerAnchorTransformCallback', ['a', 'b'], 'arg 2 not function'],
    ['registerIntrinsicCallback', ['x'], 'Wrong arguments'],
    ['registerNodeIntrinsicCallback', ['a', 'b', f, 1], 'Wrong arguments'],
    ['registerImageCallback', [1], 'Wrong arguments'],
    ['registerDebugImageCallback', [], 'Wrong arguments'],
    ['registerNodeImageCallback', ['a', f], 'Wrong arguments'],
    ['registerTrackingStateCallback', [null], 'Wrong arguments'],
    ['registerNodeTrackingStateCallback', [f], 'Wrong arguments'],
    ['registerLogCallback', [], 'Wrong arguments'],
  ];
  for (const [method, args, message] of cases) {
    assert.throws(() => w[method](...args), { name: 'TypeError', message }, `${method}(${args.length})`);
  }
  assert.doesNotThrow(() => w.registerIntrinsicCallback(f, 'extra'));
});

test('unregisterCallbacks prints the count and each handler it removes', () => {
  const { stdout } = support.runChild(`
    const w = sdk.setupTrackingSimple(true);
    w.registerExtrinsicCallback(() => {});
    w.registerExtrinsicCallback(() => {});
    w.registerNodeTrackingStateCallback('n', () => {});
    w.registerLogCallback(() => {});
    w.unregisterCallbacks(1, 2);
    console.log('end');`);
  const from = stdout.indexOf('Unregistering:');
  assert.strictEqual(stdout.slice(from, stdout.indexOf('end')),
    'Unregistering:4 callbacks..\nRemove:kwExtrinsicCallbackHandler\nRemove:kwExtrinsicCallbackHandler\n' +
    'Remove:kwNodeCallbackHandler\nRemove:kwLogCallbackHandler\nUnRegister log...\nUnregistering done...\n');
  assert.match(stdout, /Register log\.\.\.\n/);
});

test('a function registered twice runs twice per event; answers pass their texts', () => {
  const w = sdk.setupTrackingSimple(true);
  let poses = 0, states = 0;
  const onPose = () => ++poses;
  w.registerExtrinsicCallback(onPose);
  w.registerExtrinsicCallback(onPose);
  w.registerTrackingStateCallback((text) => { ++states; JSON.parse(text); });
  const answers = [];
  w.createTracker(configUri, (...args) => answers.push(args));
  assert.strictEqual(answers.length, 1);
  assert.strictEqual(answers[0][0], '', 'no error: the empty string');
  for (let i = 0; i < 4; ++i) w.synchronize();
  assert.ok(states >= 2);
  assert.strictEqual(poses, 2 * states);
  const attribute = [];
  w.sendCommand('{"name":"runTracking"}', (...args) => attribute.push(args));
  w.synchronize();
  w.synchronize();
  assert.deepStrictEqual(attribute, [[undefined, undefined]], 'a null answer without error: (undefined, undefined)');
  w.stop();
});

test('the answer handlers print their lines; a missing tracker answer text is an empty string', () => {
  const { stdout, stderr, status } = support.runChild(`
    const w = sdk.setupTrackingSimple(true);
    const show = (tag) => (...args) => console.log(tag, JSON.stringify(args));
    w.createTracker('file:/nonexistent/kwNodeSDK.json', show('FAILED'));
    w.createTracker(${JSON.stringify(configUri)}, show('CREATED'));
    w.registerLogCallback(() => {});
    w.sendBinaryCommand('{"name":"getInitData"}', (answer, data) => console.log('BINARY', data.length));
    w.synchronize();
    w.synchronize();
    sdk.setLogLevel(3);
    w.sendCommand('{"name":"noSuchCommand"}', () => {});
    sdk.setLogLevel(2);
    w.stop();`);
  assert.strictEqual(status, 0, stderr);
  const dispatched = (tag) => {
    const line = stdout.split('\n').find((l) => l.startsWith(tag + ' '));
    assert.ok(line, tag);
    const args = JSON.parse(line.slice(tag.length + 1));
    const end = stdout.indexOf('Just after calling TrackerHandlerCallbackHandler..\n', stdout.indexOf(line));
    const begin = stdout.lastIndexOf('Dispatching tracker handler callback callback...\n', end);
    return { args, lines: stdout.slice(begin, end) };
  };
  const failed = dispatched('FAILED');
  const [error, noAnswer] = failed.args;
  assert.strictEqual(JSON.parse(error).commandName, 'createTracker');
  assert.strictEqual(noAnswer, '');
  assert.strictEqual(failed.lines, `Dispatching tracker handler callback callback...\n   ERROR:${error}\n   ERROR:${error}\n` +
    `Just before calling TrackerHandlerCallbackHandler..\nFAILED ${JSON.stringify(failed.args)}\n`);
  const created = dispatched('CREATED');
  const [noError, answer] = created.args;
  assert.strictEqual(noError, '');
  assert.ok(answer.length > 0);
  assert.strictEqual(created.lines, `Dispatching tracker handler callback callback...\n   DATA:${answer}\n   DATA:${answer}\n` +
    `Just before calling TrackerHandlerCallbackHandler..\nCREATED ${JSON.stringify(created.args)}\n`);
  const bytes = Number(/^BINARY (\d+)$/m.exec(stdout)[1]);
  assert.ok(bytes > 0);
  assert.match(stdout, new RegExp(`^Got object with ${bytes} bytes\nBINARY ${bytes}$`, 'm'));
  // A line logged on the JavaScript thread is printed and delivered at once.
  assert.match(stdout, /^LogCallbackHandler:DEBUG: Received JsonCommand: \{"name":"noSuchCommand"\}$/m);
});

test('log lines of a threaded worker reach the log function at the next pump, on the JavaScript thread', () => {
  const w = sdk.setupTrackingSimple(false);
  const lines = [];
  w.registerLogCallback((line) => lines.push(line));
  // At DEBUG the worker thread logs each command that fails.
  sdk.setLogLevel(3);
  w.createTracker(configUri, f);
  w.sendCommand('{"name":"noSuchCommand"}', f);
  const failed = () => lines.some((l) => l.includes('Failed processing') && l.includes('noSuchCommand'));
  const deadline = Date.now() + 30000;
  let betweenPumps = 0;
  while (Date.now() < deadline && !failed()) {
    const count = lines.length;
    const start = Date.now();
    while (Date.now() - start < 20);
    betweenPumps += lines.length - count;
    w.synchronize();
  }
  sdk.setLogLevel(2);
  w.stop();
  assert.ok(failed(), 'the worker thread\'s line arrives with a pump');
  assert.strictEqual(betweenPumps, 0, 'no line arrives between pumps');
});
