'use strict';
// The module as a whole: its exports, the module functions and their lines.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');

const sdk = support.load();

test('the exports come in registration order', () => {
  assert.deepStrictEqual(Object.keys(sdk), ['Image', 'Extrinsic', 'SimilarityTransform', 'Intrinsic', 'Worker',
    'setupTracking', 'setupTrackingSimple', 'setLogLevel', 'getNewLogInfo', 'util_get']);
  const registration = support.runChild('');
  assert.match(registration.stdout, /^Internal Field count \.\.\.\nAfzer Internal Field count \.\.\.\n/);
});

test('setLogLevel acts only on one number, converted to an integer', () => {
  const { stdout } = support.runChild(`
    sdk.setLogLevel('3'); sdk.setLogLevel(1, 2); sdk.setLogLevel();
    sdk.setLogLevel(3.7);
    console.log('level', new sdk.Worker() && 0);`);
  assert.deepStrictEqual(stdout.split('\n').filter((l) => l.startsWith('Setting log level')), ['Setting log level:3']);
});

test('setupTracking wants a function, makes the Worker and calls the function before it returns', () => {
  assert.throws(() => sdk.setupTracking(), { name: 'TypeError', message: 'Wrong arguments' });
  assert.throws(() => sdk.setupTracking(true), { name: 'TypeError', message: 'Wrong arguments' });
  const { stdout } = support.runChild(`
    let calls = 0;
    const result = sdk.setupTracking((w) => { ++calls; console.log('got Worker', w instanceof sdk.Worker); }, true);
    console.log('calls', calls, 'result', result);`);
  const lines = stdout.split('\n').filter((l) => !/Internal Field|Unregistering|^$/.test(l));
  assert.deepStrictEqual(lines, ['Creating new worker with synced:1', 'New Worker created...', 'Called new instance 1',
    'got Worker true', 'calls 1 result undefined']);
});

test('setupTrackingSimple makes a synchronous Worker only for true', () => {
  // argument, printed line, worker threads a started tracker adds
  const cases = [['true', 'Creating new worker with synced:1', 0], ['1', null, 1], ['', null, 1],
    ['false', 'Creating new worker with synced:0', 1]];
  const configFile = JSON.stringify(path.join(support.scratchFolder(), 'eventTest.json'));
  for (const [argument, line, workerThreads] of cases) {
    const { stdout } = support.runChild(`
      const threads = () => require('node:fs').readdirSync('/proc/self/task').length;
      const before = threads();
      const w = sdk.setupTrackingSimple(${argument});
      console.log('isWorker', w instanceof sdk.Worker);
      // A threaded worker ignores runTrackingOnce; a synchronous one steps (and logs nothing).
      w.runTrackingOnce();
      // Starting a tracker starts the thread of a threaded worker only.
      const config = { type: 'KorvelleTrackerConfig', version: 1, tracker: { type: 'eventTestTracker', version: 1 } };
      w.createTrackerFromString(JSON.stringify(config), ${configFile}, () => {});
      console.log('workerThreads', threads() - before);
      w.stop();`);
    const created = stdout.split('\n').filter((l) => l.startsWith('Creating new worker'));
    assert.deepStrictEqual(created, line ? [line] : [], argument);
    assert.match(stdout, /isWorker true/);
    assert.match(stdout, new RegExp(`^workerThreads ${workerThreads}$`, 'm'), argument);
  }
});

test('util_get reads a resource into a Buffer and answers undefined otherwise', () => {
  const name = 'DeviceAzureKinect_v1/DeviceAzureKinect.kwt';
  const bytes = sdk.util_get('tracking-devices:' + name);
  assert.ok(Buffer.isBuffer(bytes));
  const source = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'resources', 'tracking-devices', name));
  assert.ok(bytes.equals(source));
  assert.strictEqual(sdk.util_get(), undefined);
  assert.strictEqual(sdk.util_get(5), undefined);
  assert.strictEqual(sdk.util_get('file:/nonexistent/kwNodeSDK'), undefined);
});

test('getNewLogInfo answers an empty array each time', () => {
  assert.deepStrictEqual(sdk.getNewLogInfo(), []);
  assert.deepStrictEqual(sdk.getNewLogInfo(1, 2), []);
});
