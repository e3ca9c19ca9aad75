// Times tinyusdz (an independent USD reader) loading one layer or package
// from its bytes: one warm-up load, then the timed runs; writes the mean
// seconds of one load to the output file.
// Usage: node usd_load_time.mjs <file> <runs> <output>
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

// The WebAssembly build expects a browser renderer process.
process.type = 'renderer';
globalThis.window = globalThis;

const require = createRequire(import.meta.url);
const packageDir = path.dirname(require.resolve('tinyusdz/tinyusdz.js'));
const module = await import(path.join(packageDir, 'tinyusdz.js'));
const factory = module.default ?? module.createTinyUSDZ ?? module;
const native = await factory({ wasmBinary: fs.readFileSync(path.join(packageDir, 'tinyusdz.wasm')) });

const [file, runsText, output] = process.argv.slice(2);
const bytes = new Uint8Array(fs.readFileSync(file));
const name = path.basename(file);
const load = () => {
  const loader = new native.TinyUSDZLoaderNative();
  if (!loader.loadFromBinary(bytes, name)) throw new Error(`tinyusdz could not load ${name}`);
  // Touch the mesh data, as the native side reads it.
  let points = 0;
  for (let i = 0; i < loader.numMeshes(); ++i) {
    const m = loader.getMesh(i);
    points += m.points ? m.points.length : 0;
  }
  if (typeof loader.delete === 'function') loader.delete();
  return points;
};
load();
const runs = Math.max(1, Number(runsText));
const start = process.hrtime.bigint();
for (let i = 0; i < runs; ++i) load();
const seconds = Number(process.hrtime.bigint() - start) / 1e9 / runs;
fs.writeFileSync(output, `${seconds}\n`);
