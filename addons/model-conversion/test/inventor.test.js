'use strict';
// Inventor documents written by the Inventor test writer (orvFixtures)
// converted through the reader module beside the kit, with the counts the
// kit's example program prints for the same file.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { load, scratch, addonFixture, convert, config } = require('./support');

const sdk = load();
const done = [[0, 0], [33, 1], [66, 2], [100, 5]];
const present = config.cadConvert && fs.existsSync(addonFixture('block.ipt'));

// cad-convert's summary line ("parts P, instances I, assemblies A, B-rep
// bodies B, triangles T, unit U") for the file, meshed as the add-on meshes
// at quality 100 (granularity 1).
function kitSummary(input, folder) {
  // Where the tests run under a preloaded sanitizer runtime (the sanitizer
  // tree), the program carries its own: it must not inherit the preload.
  const env = { ...process.env };
  delete env.LD_PRELOAD;
  const run = spawnSync(config.cadConvert, [input, path.join(folder, 'kit.glb'), '--granularity', '1'],
    { encoding: 'utf8', env });
  assert.strictEqual(run.status, 0, run.stderr);
  const m = /^parts (\d+), instances (\d+), assemblies (\d+), B-rep bodies \d+, triangles (\d+)/.exec(run.stdout);
  assert.ok(m, run.stdout);
  return { parts: +m[1], instances: +m[2], assemblies: +m[3], triangles: +m[4] };
}

async function glbTriangles(file) {
  const { NodeIO } = await import('@gltf-transform/core');
  const document = await new NodeIO().read(file);
  let triangles = 0;
  const materials = document.getRoot().listMaterials().map((m) => m.getBaseColorFactor());
  for (const node of document.getRoot().listNodes()) {
    const mesh = node.getMesh();
    if (!mesh) continue;
    for (const primitive of mesh.listPrimitives()) triangles += primitive.getIndices().getCount() / 3;
  }
  return { triangles, materials };
}

async function validate(file) {
  const validator = require('gltf-validator');
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)));
  return report.issues.numErrors;
}

test('block.ipt to GLB: one part, the kit mesher\'s triangles, a valid file', { skip: !present }, async () => {
  const folder = scratch('ipt');
  const out = path.join(folder, 'out.glb');
  const { result, progress, error } = await convert(sdk, addonFixture('block.ipt'), out, 100);
  assert.ifError(error);
  const kit = kitSummary(addonFixture('block.ipt'), folder);
  assert.strictEqual(kit.parts, 1);
  assert.ok(kit.triangles > 0);
  assert.deepStrictEqual(result, {
    numberOfTriangles: kit.triangles, numberOfParts: 1, numberOfAssemblies: 0, numberOfInstances: 0,
    convertedMetric: 'm',
  });
  assert.deepStrictEqual(progress, done);
  assert.strictEqual(await validate(out), 0);
  const facts = await glbTriangles(out);
  assert.strictEqual(facts.triangles, kit.triangles);
  // The part's grey and the top face's red.
  assert.strictEqual(facts.materials.length, 2, JSON.stringify(facts.materials));
});

test('proj/assembly.iam to GLB: the counts of the kit\'s visitor and mesher', { skip: !present }, async () => {
  const folder = scratch('iam');
  const out = path.join(folder, 'out.glb');
  const input = addonFixture(path.join('proj', 'assembly.iam'));
  const { result, error } = await convert(sdk, input, out, 100);
  assert.ifError(error);
  const kit = kitSummary(input, folder);
  // Three blocks sharing one part element and the missing part, empty,
  // under the root assembly; the kit's visitor counts a part per instance.
  assert.deepStrictEqual([kit.parts, kit.instances, kit.assemblies], [4, 4, 1]);
  assert.deepStrictEqual(
    [result.numberOfParts, result.numberOfInstances, result.numberOfAssemblies, result.numberOfTriangles],
    [kit.parts, kit.instances, kit.assemblies, kit.triangles]);
  const block = kitSummary(addonFixture('block.ipt'), folder);
  assert.strictEqual(result.numberOfTriangles, 3 * block.triangles);
  assert.strictEqual(await validate(out), 0);
  assert.strictEqual((await glbTriangles(out)).triangles, result.numberOfTriangles);
});
