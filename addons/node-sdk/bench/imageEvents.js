'use strict';
// 640 x 480 RGBA image events delivered to a JavaScript callback that calls
// copyToBuffer, against a C listener that copies with
// kwImageWrapper_CopyToBuffer, per frame, on the same synchronous worker and
// configuration (the event test tracker over the box demo's frames). Prints
// both times and their ratio. KW_BENCH_FRAMES sets the frame count.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const support = require('../test/support');

const frames = Number(process.env.KW_BENCH_FRAMES || 60);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kwNodeSDKBench-'));
const config = path.join(folder, 'imageEvents.json');
fs.writeFileSync(config, JSON.stringify({
  type: 'KorvelleTrackerConfig', version: 1,
  tracker: { type: 'eventTestTracker', version: 1 },
  inputs: [{ type: 'imageSequence', name: 'frames',
    data: { uri: 'file:' + path.join(support.demoDir, 'sequence', 'frame*.png') } }],
}));
const uri = 'file:' + config;

const sdk = support.load();
const worker = sdk.setupTrackingSimple(true);
const target = new Uint8ClampedArray(640 * 480 * 4);
let images = 0;
worker.registerImageCallback((image) => { image.copyToBuffer(target); ++images; });
worker.createTracker(uri, () => {});
worker.synchronize();
worker.synchronize();
images = 0;
const begin = process.hrtime.bigint();
for (let i = 0; i < frames; ++i) worker.synchronize();
const jsMs = Number(process.hrtime.bigint() - begin) / 1e6 / frames;
worker.stop();

const [cMs] = execFileSync(support.config.imageEvents, [uri, String(frames)], { encoding: 'utf8' }).trim().split(' ');
fs.rmSync(folder, { recursive: true });
console.log(`image events: JavaScript ${jsMs.toFixed(3)} ms/frame (${images} images), C ${Number(cMs).toFixed(3)} ms/frame, ` +
  `ratio ${(jsMs / Number(cMs)).toFixed(3)} (goal <= 1.3)`);
