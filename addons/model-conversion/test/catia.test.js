'use strict';
// CATIA V5 files written by the CATIA V5 test writer (orvFixtures) converted
// through the reader module beside the kit: a product, with the counts the
// kit's example program prints for the same file, a part, a CGR file, and
// the refusals of a part of an old release and of a truncated part.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { load, scratch, addonFixture, convert, childConversions, config } = require('./support');

const sdk = load();
const top = addonFixture(path.join('cat', 'prod', 'Top.CATProduct'));
const present = config.cadConvert && fs.existsSync(top);

// cad-convert's output for the file, meshed as the add-on meshes at quality
// 100 (granularity 1): its summary counts and its other lines.
function kitRun(input, folder) {
  // Under a preloaded sanitizer runtime the program carries its own.
  const env = { ...process.env };
  delete env.LD_PRELOAD;
  const run = spawnSync(config.cadConvert, [input, path.join(folder, 'kit.glb'), '--granularity', '1'],
    { encoding: 'utf8', env });
  assert.strictEqual(run.status, 0, run.stderr);
  const m = /^parts (\d+), instances (\d+), assemblies (\d+), B-rep bodies \d+, triangles (\d+)/m.exec(run.stdout);
  assert.ok(m, run.stdout);
  return { parts: +m[1], instances: +m[2], assemblies: +m[3], triangles: +m[4], stdout: run.stdout };
}

test('Top.CATProduct to GLB: the kit\'s counts, the parts\' tessellation with its colours, the placements in metres, the missing part listed',
  { skip: !present }, async () => {
    const folder = scratch('catproduct');
    const out = path.join(folder, 'top.glb');
    const { result, error } = await convert(sdk, top, out, 100);
    assert.ifError(error);
    const kit = kitRun(top, folder);
    // The parts' tessellation: two brackets of 12 triangles and six pins of
    // 128 (the missing part has none, the hidden component is left out);
    // nothing is meshed.
    assert.strictEqual(kit.triangles, 2 * 12 + 6 * 128);
    assert.deepStrictEqual(
      [result.numberOfParts, result.numberOfInstances, result.numberOfAssemblies, result.numberOfTriangles],
      [kit.parts, kit.instances, kit.assemblies, kit.triangles]);
    assert.match(kit.stdout, /missing reference: C:\\work\\proj\\parts\\Gone\.CATPart \(instance Missing\.1\)/);
    const validator = require('gltf-validator');
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(out)));
    assert.strictEqual(report.issues.numErrors, 0);
    const { NodeIO } = await import('@gltf-transform/core');
    const document = await new NodeIO().read(out);
    let triangles = 0;
    // Each node's translation (in millimetres, z up as in the file) and its
    // mesh's primitives as triangles@colour.
    const nodes = new Map();
    const colour = (material) => (material ? material.getBaseColorFactor().map((v) => v.toFixed(2)).join(',') : '-');
    for (const node of document.getRoot().listNodes()) {
      const [x, y, z] = node.getTranslation().map((v) => Math.round(v * 1e6) / 1e3);
      const primitives = [];
      for (const primitive of node.getMesh() ? node.getMesh().listPrimitives() : []) {
        triangles += primitive.getIndices().getCount() / 3;
        primitives.push(`${primitive.getIndices().getCount() / 3}@${colour(primitive.getMaterial())}`);
      }
      nodes.set(node.getName(), { at: [x, -z, y].map((v) => v + 0), primitives });
    }
    assert.strictEqual(triangles, result.numberOfTriangles);
    const grey = '0.60,0.60,0.60,1.00';
    const green = ['128@0.00,0.80,0.00,1.00'];
    const expected = {
      'Bracket.1': { at: [100, 0, 0], primitives: [`10@${grey}`, '2@1.00,0.00,0.00,1.00'] },
      'Bracket.2': { at: [0, 50, 0], primitives: ['12@0.00,0.00,1.00,1.00'] },
      'Pin.1': { at: [0, 0, 40], primitives: green },
      'Sub.1': { at: [200, 0, 0], primitives: [] },
      'Sub.2': { at: [300, 0, 0], primitives: [] },
      'Pin.2': { at: [0, 0, 10], primitives: green },
      'Pin.3': { at: [0, 20, 0], primitives: green },
      'Comp.1': { at: [0, 0, 0], primitives: [] },
      'Pin.4': { at: [0, 0, 5], primitives: green },
    };
    for (const [name, want] of Object.entries(expected)) {
      assert.ok(nodes.has(name), `${name} among ${[...nodes.keys()]}`);
      assert.deepStrictEqual(nodes.get(name), want, name);
    }
    assert.ok(!nodes.has('Hidden.1'));
  });

test('Bracket.CATPart and Bracket.cgr to GLB: their tessellation, one part, metric m', { skip: !present }, async () => {
  const folder = scratch('catpart');
  const rows = [
    [path.join('parts', 'Bracket.CATPart'), 12],
    // The bracket's 12 triangles and a cylinder of 64.
    ['Bracket.cgr', 76],
  ];
  for (const [name, triangles] of rows) {
    const { result, error } = await convert(sdk, addonFixture(path.join('cat', 'prod', name)),
      path.join(folder, `${path.basename(name)}.glb`), 100);
    assert.ifError(error);
    assert.deepStrictEqual(
      [result.numberOfTriangles, result.numberOfParts, result.numberOfInstances, result.numberOfAssemblies,
        result.convertedMetric],
      [triangles, 1, 0, 0, 'm'], name);
  }
});

test('a CATIA V5 part of release 15 and a truncated part are refused', { skip: !present }, () => {
  const folder = scratch('catrefusals');
  const old = addonFixture(path.join('cat', 'Old.CATPart'));
  const truncated = path.join(folder, 'Truncated.CATPart');
  const whole = fs.readFileSync(addonFixture(path.join('cat', 'prod', 'parts', 'Bracket.CATPart')));
  fs.writeFileSync(truncated, whole.subarray(0, whole.length >> 1));
  const { stdout, results } = childConversions([[old, path.join(folder, 'o.glb')],
    [truncated, path.join(folder, 't.glb')]]);
  // The kit's error for the release, then the add-on's refusal; a part that
  // does not parse is logged by the reader, whose reason follows the failed
  // transfer's message.
  assert.strictEqual(stdout, 'Error: Unsupported version V5R15 (supported: V5R16 to V5R33)\n');
  assert.deepStrictEqual(results[0], { message: `Failed to read:${old}`, progress: [[0, 0]] });
  assert.ok(results[1].message.startsWith(
    `Failed to transfer model:${truncated}: Failed to parse file ${truncated} due to: `), results[1].message);
  assert.deepStrictEqual(results[1].progress, [[0, 0]]);
  assert.ok(!fs.existsSync(path.join(folder, 'o.glb')));
  assert.ok(!fs.existsSync(path.join(folder, 't.glb')));
});
