'use strict';
// Conversions through the CAD kit: the STEP, IGES, VRML and mesh rows, the
// X3D writer, the refusals and the stages.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { load, scratch, fixture, addonFixture, convert, childConversions, config } = require('./support');

const sdk = load();
const done = [[0, 0], [33, 1], [66, 2], [100, 5]];

async function glbFacts(file) {
  const { NodeIO } = await import('@gltf-transform/core');
  const document = await new NodeIO().read(file);
  // Triangles as the scene places them: a mesh shared by several nodes
  // counts once for each.
  let triangles = 0;
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (const node of document.getRoot().listNodes()) {
    const mesh = node.getMesh();
    if (!mesh) continue;
    const matrix = node.getWorldMatrix();
    for (const primitive of mesh.listPrimitives()) {
      const indices = primitive.getIndices();
      triangles += (indices ? indices.getCount() : primitive.getAttribute('POSITION').getCount()) / 3;
      const positions = primitive.getAttribute('POSITION');
      const p = [0, 0, 0];
      for (let i = 0; i < positions.getCount(); ++i) {
        positions.getElement(i, p);
        for (let a = 0; a < 3; ++a) {
          const v = matrix[a] * p[0] + matrix[4 + a] * p[1] + matrix[8 + a] * p[2] + matrix[12 + a];
          min[a] = Math.min(min[a], v);
          max[a] = Math.max(max[a], v);
        }
      }
    }
  }
  return { triangles, size: max.map((m, a) => m - min[a]) };
}

function validate(file) {
  const validator = require('gltf-validator');
  return validator.validateBytes(new Uint8Array(fs.readFileSync(file))).then((report) => report.issues.numErrors);
}

test('box.step to GLB: meshed, 12 triangles, metres', async () => {
  const out = path.join(scratch('box'), 'out', 'box.glb');
  fs.mkdirSync(path.dirname(out));
  const { result, progress } = await convert(sdk, fixture('box.step'), out, 100);
  assert.deepStrictEqual(result, {
    numberOfTriangles: 12, numberOfParts: 1, numberOfAssemblies: 0, numberOfInstances: 0, convertedMetric: 'm',
  });
  assert.deepStrictEqual(Object.keys(result),
    ['numberOfTriangles', 'numberOfParts', 'numberOfAssemblies', 'numberOfInstances', 'convertedMetric']);
  assert.deepStrictEqual(progress, done);
  assert.strictEqual(await validate(out), 0);
  const facts = await glbFacts(out);
  assert.strictEqual(facts.triangles, 12);
  const size = [...facts.size].sort();
  for (const [got, want] of size.map((s, i) => [s, [0.02, 0.03, 0.04][i]])) assert.ok(Math.abs(got - want) < 1e-6, `${size}`);
});

test('cylinder.step: coarser at 20, finer at 70, than at 100', async () => {
  const folder = scratch('cylinder');
  const counts = {};
  for (const quality of [20, 70, 100]) {
    const out = path.join(folder, `c${quality}.glb`);
    const { result } = await convert(sdk, fixture('cylinder.step'), out, quality);
    counts[quality] = result.numberOfTriangles;
    assert.strictEqual((await glbFacts(out)).triangles, result.numberOfTriangles);
  }
  assert.ok(counts[20] < counts[100] && counts[70] > counts[100], JSON.stringify(counts));
});

test('assembly.step: the shared part counted once per instance', async () => {
  const out = path.join(scratch('assembly'), 'a.glb');
  const { result } = await convert(sdk, fixture('assembly.step'), out, 100);
  assert.strictEqual(result.numberOfParts, 2);
  assert.strictEqual(result.numberOfInstances, 2);
  assert.strictEqual(result.numberOfAssemblies, 1);
  // Two instances of the bracket: twice its triangles.
  const bracket = await convert(sdk, fixture('bracket.step'), path.join(scratch('bracket'), 'b.glb'), 100);
  assert.ok(bracket.result.numberOfTriangles > 0);
  assert.strictEqual(result.numberOfTriangles, 2 * bracket.result.numberOfTriangles);
  assert.strictEqual((await glbFacts(out)).triangles, result.numberOfTriangles);
  assert.strictEqual(await validate(out), 0);
});

test('PART.STEP is read by the STEP reader', async () => {
  const folder = scratch('upper');
  fs.copyFileSync(fixture('box.step'), path.join(folder, 'PART.STEP'));
  const { result } = await convert(sdk, path.join(folder, 'PART.STEP'), path.join(folder, 'p.glb'));
  assert.strictEqual(result.numberOfTriangles, 12);
});

test('refusals: messages, stages and nothing else on standard output', () => {
  const folder = scratch('refusals');
  const at = (name) => path.join(folder, name);
  for (const name of ['part.prt.3', 'x.dxf', 'x.x3d', 'x.jt', 'a.catpart', 'a.3dxml', 'a.ipt']) fs.writeFileSync(at(name), 'x');
  const notRead = 'this format cannot be read in this build';
  const calls = [
    ['part.prt.3', `Creo_Reader: ${notRead}`], ['x.dxf', `DXF_Reader: ${notRead}`],
    ['x.x3d', `X3D_Reader: ${notRead}`], ['x.jt', `JT_Reader: ${notRead}`],
    // The 3DXML reader module is built beside the kit: a file that is no
    // archive is refused by the reader itself.
    ['a.3dxml', 'Unsupported file format'],
  ];
  const named = [
    [at('PART.PRT.3'), 'No importer available for extension:.PRT.*'],
    [at('drawing.7'), 'No importer available for extension:.*'],
    [at('model.gltf'), 'No importer available for extension:.gltf'],
    // The kit's refusal, as its reader logged it, follows the path.
    [at('none.step'), `Failed to transfer model:${at('none.step')}: Failed to parse file ${at('none.step')} due to: No such file or directory`],
    // The Inventor reader module is built beside the kit too: its ReadFile
    // logs a file that is no compound file and answers false, as the STEP
    // reader does for a missing file.
    [at('a.ipt'), `Failed to transfer model:${at('a.ipt')}: Failed to parse file ${at('a.ipt')} due to: `],
    // So is the CATIA V5 reader module: a ".catpart" that is no compound
    // file is logged by its ReadFile, which answers false.
    [at('a.catpart'), `Failed to transfer model:${at('a.catpart')}: Failed to parse file ${at('a.catpart')} due to: `],
  ];
  const { stdout, results } = childConversions([
    ...calls.map(([name]) => [at(name), at('o.glb')]),
    ...named.map(([input]) => [input, at('o.glb')]),
    [fixture('box.step'), at('out.stl')], [fixture('box.step'), at('out.jt')], [fixture('box.step'), at('out.fbx')],
    [fixture('assembly.step'), at('ok.glb')], [fixture('cylinder.step'), at('ok2.glb')],
  ]);
  const lines = stdout.split('\n').slice(0, -1);
  // The kit's refusals, and nothing else, on standard output.
  assert.strictEqual(lines.length, calls.length, stdout);
  calls.forEach(([name, text], i) => {
    assert.strictEqual(lines[i], `Error: ${text}`);
    assert.deepStrictEqual(results[i], { message: `Failed to read:${at(name)}`, progress: [[0, 0]] });
  });
  // A message ending in "due to: " is followed by the module's own reason.
  named.forEach(([, message], i) => {
    const result = results[calls.length + i];
    if (message.endsWith('due to: ')) assert.ok(result.message.startsWith(message), result.message);
    else assert.strictEqual(result.message, message);
    assert.deepStrictEqual(result.progress, [[0, 0]]);
  });
  const writes = results.slice(calls.length + named.length);
  assert.deepStrictEqual(writes[0], { message: 'No exporter available for extension:.stl', progress: done.slice(0, 3) });
  assert.strictEqual(writes[1].message, `Failed to write the file ${at('out.jt')}`);
  assert.strictEqual(writes[2].message, `Failed to write the file ${at('out.fbx')}`);
  for (const name of ['out.stl', 'out.jt', 'out.fbx']) assert.ok(!fs.existsSync(at(name)), name);
  // Successful conversions print nothing.
  assert.deepStrictEqual(writes.slice(3), [{ progress: done }, { progress: done }]);
});

test('empty.step resolves with no triangles and writes nothing', async () => {
  const out = path.join(scratch('empty'), 'e.glb');
  const { result, progress } = await convert(sdk, fixture('empty.step'), out);
  assert.strictEqual(result.numberOfTriangles, 0);
  assert.deepStrictEqual(progress, done);
  assert.ok(!fs.existsSync(out));
});

test('bench.3dxml to .glb: read through the 3DXML reader module, not meshed, in metres', async () => {
  const out = path.join(scratch('3dxml'), 'bench.glb');
  const { result, error } = await convert(sdk, addonFixture('bench.3dxml'), out);
  assert.ifError(error);
  assert.strictEqual(result.numberOfTriangles, 728);
  assert.strictEqual(result.convertedMetric, 'm');
  const facts = await glbFacts(out);
  assert.strictEqual(facts.triangles, 728);
  // The bench's 1300 x 200 x 210 mm, z up in the archive, y up in glTF.
  const want = [1.3, 0.21, 0.2];
  for (let a = 0; a < 3; ++a) assert.ok(Math.abs(facts.size[a] - want[a]) < 1e-6, `${facts.size}`);
});

const source = (relative) => path.join(config.sourceDir, relative);
const meshRows = [
  ['armchair.obj', source('optimiser/formats/obj/tests/data/armchair.obj'), '.glb', 48, 'unknown'],
  ['bracket_bin.stl', source('optimiser/formats/stl/tests/data/bracket_bin.stl'), '.obj', 24, 'm'],
  ['helmet.glb', source('optimiser/formats/gltf/tests/data/helmet.glb'), '.obj', 224, 'unknown'],
  ['bust_scan.ply', source('optimiser/formats/ply/tests/data/bust_scan.ply'), '.glb', 96, 'unknown'],
  ['blender_character.fbx', source('optimiser/formats/fbx/tests/data/blender_character.fbx'), '.glb', 132, 'm'],
];
for (const [name, input, extension, triangles, metric] of meshRows) {
  test(`${name} to ${extension}: not meshed`, async () => {
    const out = path.join(scratch('mesh'), `out${extension}`);
    const { result, error } = await convert(sdk, input, out);
    assert.ifError(error);
    assert.strictEqual(result.numberOfTriangles, triangles);
    assert.strictEqual(result.convertedMetric, metric);
  });
}

test('callback that throws: uncaught on the JavaScript thread, the promise settles once', () => {
  const code = `
    const sdk = require(${JSON.stringify(config.module)});
    let uncaught = 0; let settled = 0;
    process.on('uncaughtException', (e) => { if (e.message === 'from callback') ++uncaught; });
    sdk.convertModel(${JSON.stringify(fixture('box.step'))}, ${JSON.stringify(path.join(scratch('throw'), 'b.glb'))}, 100,
      (v, s) => { if (typeof v !== 'number' || typeof s !== 'number') process.exit(3); throw new Error('from callback'); })
      .then(() => ++settled, () => ++settled);
    setTimeout(() => { console.log(JSON.stringify({ uncaught, settled })); }, 3000);`;
  const run = spawnSync(process.execPath, ['-e', code], { encoding: 'utf8' });
  assert.deepStrictEqual(JSON.parse(run.stdout.trim().split('\n').pop()), { uncaught: 4, settled: 1 });
});

test('box.step to X3D: written and well-formed', async () => {
  const out = path.join(scratch('x3d'), 'out', 'box.x3d');
  fs.mkdirSync(path.dirname(out));
  const { result, progress, error } = await convert(sdk, fixture('box.step'), out);
  assert.ifError(error);
  assert.strictEqual(result.numberOfTriangles, 12);
  assert.deepStrictEqual(progress, done);
  const lint = spawnSync('xmllint', ['--noout', out], { encoding: 'utf8' });
  assert.strictEqual(lint.status, 0, lint.stderr);
  // The binary geometry beside it: 12 triangles of three float corners.
  assert.strictEqual(fs.statSync(path.join(path.dirname(out), 'binGeo', 'positions.bin')).size, 12 * 3 * 3 * 4);
});

test('box.igs to GLB: meshed, 12 triangles, metres', async () => {
  const out = path.join(scratch('iges'), 'box.glb');
  const { result, progress, error } = await convert(sdk, fixture('box.igs'), out, 100);
  assert.ifError(error);
  assert.strictEqual(result.numberOfTriangles, 12);
  assert.strictEqual(result.convertedMetric, 'm');
  assert.deepStrictEqual(progress, done);
  assert.strictEqual(await validate(out), 0);
  const facts = await glbFacts(out);
  assert.strictEqual(facts.triangles, 12);
  const size = [...facts.size].sort();
  for (const [got, want] of size.map((s, i) => [s, [0.02, 0.03, 0.04][i]])) assert.ok(Math.abs(got - want) < 1e-6, `${size}`);
});

test('box.wrl to OBJ: not meshed, the file\'s triangles', async () => {
  const out = path.join(scratch('vrml'), 'box.obj');
  const { result, progress, error } = await convert(sdk, fixture('box.wrl'), out, 100);
  assert.ifError(error);
  assert.strictEqual(result.numberOfTriangles, 12);
  assert.strictEqual(result.convertedMetric, 'unknown');
  assert.deepStrictEqual(progress, done);
  const faces = fs.readFileSync(out, 'utf8').split('\n').filter((line) => line.startsWith('f '));
  assert.strictEqual(faces.length, 12);
});

test('an OBJ without faces resolves with no triangles and writes nothing', async () => {
  const folder = scratch('noface');
  fs.writeFileSync(path.join(folder, 'points.obj'), 'v 0 0 0\nv 1 0 0\nv 0 1 0\n');
  const out = path.join(folder, 'p.glb');
  const { result, progress, error } = await convert(sdk, path.join(folder, 'points.obj'), out);
  assert.ifError(error);
  assert.strictEqual(result.numberOfTriangles, 0);
  assert.deepStrictEqual(progress, done);
  assert.ok(!fs.existsSync(out));
});
