// What tinyusdz, an independent USD reader, sees in a layer or package:
// prints one JSON object (mesh sizes, materials, texture image names).
// Usage: node read_tinyusdz.mjs <file>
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

const file = process.argv[2];
const bytes = new Uint8Array(fs.readFileSync(file));
const loader = new native.TinyUSDZLoaderNative();
const ok = loader.loadFromBinary(bytes, path.basename(file));
const out = { ok: Boolean(ok), meshes: [], materials: [], images: [] };
if (ok) {
  for (let i = 0; i < loader.numMeshes(); ++i) {
    const m = loader.getMesh(i);
    out.meshes.push({
      points: m.points ? m.points.length / 3 : 0,
      faceVertexIndices: m.faceVertexIndices ? m.faceVertexIndices.length : 0,
      materialId: m.materialId,
    });
  }
  const count = typeof loader.numMaterials === 'function' ? loader.numMaterials() : 0;
  for (let i = 0; i < count; ++i) {
    const m = loader.getMaterial(i);
    out.materials.push({ diffuseColor: m.diffuseColor ? Array.from(m.diffuseColor) : null,
                         diffuseColorTextureId: m.diffuseColorTextureId ?? -1 });
  }
  const images = typeof loader.numImages === 'function' ? loader.numImages() : 0;
  for (let i = 0; i < images; ++i) out.images.push(loader.getImage(i).uri ?? '');
}
console.log(JSON.stringify(out));
