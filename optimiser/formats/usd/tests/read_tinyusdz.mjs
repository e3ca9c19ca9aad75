// What tinyusdz, an independent USD reader, sees in a layer or package:
// prints one JSON object (mesh sizes, materials, texture image names). With
// "full" after the file it also prints each mesh's arrays, each material's
// values, the textures and the layer as the reader prints it in usda.
// Usage: node read_tinyusdz.mjs <file> [full]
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
const full = process.argv[3] === 'full';
const bytes = new Uint8Array(fs.readFileSync(file));
const loader = new native.TinyUSDZLoaderNative();
const ok = loader.loadFromBinary(bytes, path.basename(file));
const out = { ok: Boolean(ok), meshes: [], materials: [], images: [] };
const list = (a) => (a ? Array.from(a) : []);
if (ok) {
  for (let i = 0; i < loader.numMeshes(); ++i) {
    const m = loader.getMesh(i);
    const mesh = {
      points: m.points ? m.points.length / 3 : 0,
      faceVertexIndices: m.faceVertexIndices ? m.faceVertexIndices.length : 0,
      materialId: m.materialId,
    };
    if (full) {
      mesh.pointValues = list(m.points);
      mesh.indexValues = list(m.faceVertexIndices);
      mesh.countValues = list(m.faceVertexCounts);
    }
    out.meshes.push(mesh);
  }
  // The render scene offers no material count: materials are those the
  // meshes name.
  const materialIds = [...new Set(out.meshes.map((m) => m.materialId).filter((id) => id >= 0))].sort();
  const count = typeof loader.numMaterials === 'function' ? loader.numMaterials()
                : full ? (materialIds.length ? materialIds[materialIds.length - 1] + 1 : 0) : 0;
  for (let i = 0; i < count; ++i) {
    const m = loader.getMaterial(i);
    const material = { diffuseColor: m.diffuseColor ? Array.from(m.diffuseColor) : null,
                       diffuseColorTextureId: m.diffuseColorTextureId ?? -1 };
    if (full) {
      material.metallic = m.metallic;
      material.roughness = m.roughness;
      material.opacity = m.opacity;
      material.normalTextureId = m.normalTextureId ?? -1;
      if (material.diffuseColorTextureId >= 0) {
        const texture = loader.getTexture(material.diffuseColorTextureId);
        material.diffuseColorImageUri = loader.getImage(texture.textureImageId).uri ?? '';
      }
    }
    out.materials.push(material);
  }
  const images = typeof loader.numImages === 'function' ? loader.numImages() : 0;
  for (let i = 0; i < images; ++i) out.images.push(loader.getImage(i).uri ?? '');
}
if (full) {
  const layer = new native.TinyUSDZLoaderNative();
  out.layerOk = Boolean(layer.loadAsLayerFromBinary(bytes, path.basename(file)));
  out.layer = out.layerOk ? layer.layerToString() : '';
}
console.log(JSON.stringify(out));
