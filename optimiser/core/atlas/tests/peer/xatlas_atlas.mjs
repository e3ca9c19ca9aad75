// Runs xatlas (npm xatlasjs, WebAssembly) on a mesh read from a JSON scratch
// file and writes its result as JSON, for the atlas benchmarks to compare with.
//
//   node xatlas_atlas.mjs <modules dir> <input.json> <output.json>
//
// Input: {"mode": "unwrap" | "pack", "positions": [x, y, z, ...],
//         "indices": [...], "uvs": [u, v, ...] (pack mode only)}.
// "unwrap" charts, flattens and packs the mesh (generateAtlas({}, {resolution
// 1024, padding 2})); "pack" keeps the given UV charts and only packs them
// (useInputMeshUvs, rotation on, brute force off). At most 65,535 vertices:
// the module's input path stores indices as 16-bit.
// Output, plain text: "ms width height" (ms: the generateAtlas call alone),
// then the counts and values of the output indices, of the UVs (u v pairs in
// [0, 1]) and of the cross-reference to the input vertices, a line each.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [modules, inputPath, outputPath] = process.argv.slice(2);
if (!modules || !inputPath || !outputPath) {
    console.error('usage: node xatlas_atlas.mjs <modules dir> <input.json> <output.json>');
    process.exit(2);
}
const dist = path.join(modules, 'xatlasjs', 'dist', 'node');
const require = createRequire(import.meta.url);
const createXAtlasModule = require(path.join(dist, 'xatlas.js'));
const { Api } = await import(path.join(dist, 'api.mjs'));

const input = JSON.parse(fs.readFileSync(inputPath, 'utf8'));
const vertexCount = input.positions.length / 3;
if (!Number.isInteger(vertexCount) || vertexCount < 1 || vertexCount > 65535) {
    console.error(`unsupported vertex count ${input.positions.length / 3}`);
    process.exit(1);
}
const pack = input.mode === 'pack';

const XAtlas = Api(createXAtlasModule);
const atlas = await new Promise((resolve) => {
    const a = new XAtlas(() => resolve(a), () => path.join(dist, 'xatlas.wasm'));
});
atlas.createAtlas();
const mesh = atlas.addMesh(new Uint16Array(input.indices), new Float32Array(input.positions), null,
                           pack ? new Float32Array(input.uvs) : null, 'mesh', false, pack);
if (!mesh) process.exit(1);
const chartOptions = pack ? { useInputMeshUvs: true } : {};
const packOptions = { resolution: 1024, padding: 2, rotateCharts: true, bruteForce: false };
const start = process.hrtime.bigint();
const result = atlas.generateAtlas(chartOptions, packOptions);
const ms = Number(process.hrtime.bigint() - start) / 1e6;

const out = result.meshes[0];
const uvs = Array.from(out.vertex.coords1);
// The coordinates come in atlas texels or already normalised; bring them to [0, 1].
let maxUV = 0;
for (const c of uvs) maxUV = Math.max(maxUV, c);
if (maxUV > 1.5) {
    for (let i = 0; i < uvs.length; i += 2) {
        uvs[i] /= result.width;
        uvs[i + 1] /= result.height;
    }
}
const line = (values) => `${values.length} ${Array.from(values).join(' ')}\n`;
fs.writeFileSync(outputPath, `${ms} ${result.width} ${result.height}\n` + line(out.index) + line(uvs) +
                 line(out.oldIndexes));
atlas.destroyAtlas();
