'use strict';
// A CATIA V5 product written by the CATIA V5 test writer (orvFixtures)
// converted through the reader module beside the kit, with the counts the
// kit's example program prints for the same file.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { load, scratch, addonFixture, convert, config } = require('./support');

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

test('Top.CATProduct to GLB: the kit\'s counts, the parts\' tessellation, the missing part listed',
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
    const names = new Set();
    for (const node of document.getRoot().listNodes()) {
      names.add(node.getName());
      const mesh = node.getMesh();
      if (!mesh) continue;
      for (const primitive of mesh.listPrimitives()) triangles += primitive.getIndices().getCount() / 3;
    }
    assert.strictEqual(triangles, result.numberOfTriangles);
    for (const name of ['Bracket.1', 'Bracket.2', 'Pin.1', 'Sub.1', 'Sub.2', 'Pin.2', 'Pin.3', 'Comp.1', 'Pin.4']) {
      assert.ok(names.has(name), `${name} among ${[...names]}`);
    }
    assert.ok(!names.has('Hidden.1'));
  });
