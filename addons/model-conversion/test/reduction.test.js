'use strict';
// Reductions against a fake tsnx that the test writes, and against the tree's
// own tsnx.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { load, scratch, reduce, writeFake, fakeArguments, config } = require('./support');

const sdk = load();
const bar = (percent) => `\\r${String(percent).padStart(3)}%% [${'_'.repeat(40)}]`;
const bars = [1, 5, 3, 40, 40, 100].map((p) => `printf '${bar(p)}'; sleep 0.02`).join('\n');

test('argument arrays for each target', async () => {
  const decimate = (p) => ['-s', 'decimation:preserveMaterialBorders', 'true', '-d', `v:${p}%`];
  const hidden = ['-s', 'compact:removeInvisibleGeometry', 'true', '-s', 'visibility:quality', 'fast', '-c', '100%'];
  const cases = [
    [0.5, true, [...decimate(50), ...hidden]], [50, false, decimate(50)], [1, false, []], [1.5, false, decimate(1)],
    [99.9, false, decimate(99)], [100, false, []], [0, false, decimate(0)], [NaN, false, []],
    [-Infinity, false, decimate(-2147483648)],
  ];
  for (const [target, removeHidden, options] of cases) {
    const folder = scratch('args');
    const program = writeFake(folder, 'exit 0');
    const { result } = await reduce(sdk, 'in.glb', 'out.glb', target, removeHidden, program);
    assert.deepStrictEqual(result, { returnCode: 0, textureCoordinatesDropped: false });
    assert.deepStrictEqual(fakeArguments(folder), ['-i', 'in.glb', ...options, '-e', 'out.glb'], `${target}`);
  }
});

test('rising percentages between (0, 3) and (100, 5); the exit code resolves', async () => {
  const folder = scratch('bars');
  const program = writeFake(folder, `echo banner\n${bars}\nsleep 0.1\nexit 3`);
  const { result, progress } = await reduce(sdk, 'in.glb', 'out.glb', 0.5, false, program);
  assert.deepStrictEqual(result, { returnCode: 3, textureCoordinatesDropped: false });
  assert.deepStrictEqual(progress, [[0, 3], [5, 4], [40, 4], [100, 4], [100, 5]]);
});

test('a five-character piece with "%" fourth is skipped', async () => {
  const program = writeFake(scratch('five'), "echo banner; printf '\\r 50%% \\r 60%% [__'; sleep 0.1");
  const { progress } = await reduce(sdk, 'in.glb', 'out.glb', 100, false, program);
  assert.deepStrictEqual(progress, [[0, 3], [60, 4], [100, 5]]);
});

test('an empty piece and 1 MB after it: the child finishes its writes', async () => {
  const folder = scratch('drain');
  const program = writeFake(folder,
    `echo banner; printf '\\r\\r'; head -c 1000000 /dev/zero; echo done > "${folder}/marker"; exit 0`);
  const started = Date.now();
  const { result } = await reduce(sdk, 'in.glb', 'out.glb', 100, false, program);
  assert.deepStrictEqual(result, { returnCode: 0, textureCoordinatesDropped: false });
  assert.ok(Date.now() - started < 10000);
  assert.strictEqual(fs.readFileSync(path.join(folder, 'marker'), 'utf8'), 'done\n');
});

test('a bar piece without a number rejects; the child is ended and reaped', async () => {
  const folder = scratch('stoi');
  const program = writeFake(folder, `echo $$ > "${folder}/pid"; echo banner; printf '\\rabc%% [___\\r'; exec sleep 30`);
  const { error, progress } = await reduce(sdk, 'in.glb', 'out.glb', 100, false, program);
  assert.strictEqual(error.message, 'invalid stoi argument');
  assert.deepStrictEqual(progress, [[0, 3]]);
  const pid = fs.readFileSync(path.join(folder, 'pid'), 'utf8').trim();
  assert.notStrictEqual(spawnSync('kill', ['-0', pid]).status, 0, 'the fake is gone');
});

test('a missing program rejects; a child killed by SIGKILL gives 137', async () => {
  const missing = await reduce(sdk, 'in.glb', 'out.glb', 100, false, '/nonexistent/tsnx');
  assert.strictEqual(missing.error.message, 'posix_spawn failed: No such file or directory');
  assert.deepStrictEqual(missing.progress, [[0, 3]]);
  const killed = await reduce(sdk, 'in.glb', 'out.glb', 100, false, writeFake(scratch('kill'), 'kill -9 $$'));
  assert.deepStrictEqual(killed.result, { returnCode: 137, textureCoordinatesDropped: false });
});

test('paths stay one argument: a leading "-" is given as "./-"', async () => {
  const folder = scratch('paths');
  const program = writeFake(folder, 'exit 0');
  await reduce(sdk, '-weird.glb', 'a "quoted" name.glb', 100, false, program);
  assert.deepStrictEqual(fakeArguments(folder), ['-i', './-weird.glb', '-e', 'a "quoted" name.glb']);
});

const helmet = path.join(config.sourceDir, 'optimiser/formats/gltf/tests/data/helmet.glb');
// The real-program rows run in the release tree: under the sanitizer runtime
// that a sanitizer tree preloads into node, that tree's tsnx would carry a
// second copy of it.
const realProgram = { skip: config.sanitized ? 'run in the release tree' : false };

const scan = path.join(config.addonFixtures, 'scan100k.glb');
const nested = path.join(config.addonFixtures, 'nested.glb');

function validate(file) {
  const validator = require('gltf-validator');
  return validator.validateBytes(new Uint8Array(fs.readFileSync(file))).then((report) => report.issues.numErrors);
}

test('real tsnx on the scan: half the vertices with rising progress; a missing input gives 1', realProgram, async () => {
  const out = path.join(scratch('tsnx'), 'out.glb');
  const before = await meshCounts(scan);
  const { result, progress } = await reduce(sdk, scan, out, 0.5, false, config.tsnx);
  assert.deepStrictEqual(result, { returnCode: 0, textureCoordinatesDropped: true });
  assert.strictEqual(await validate(out), 0);
  // tsnx counts welded vertices; the written file splits them where its
  // new normals turn sharply.
  const after = await meshCounts(out);
  assert.ok(after.positions <= before.vertices / 2, `${after.positions} of ${before.vertices}`);
  const stage4 = progress.filter(([, s]) => s === 4).map(([v]) => v);
  assert.ok(stage4.length > 1, JSON.stringify(progress));
  for (let i = 1; i < stage4.length; ++i) assert.ok(stage4[i] > stage4[i - 1]);
  assert.strictEqual(stage4[stage4.length - 1], 100);
  assert.deepStrictEqual(progress[0], [0, 3]);
  assert.deepStrictEqual(progress[progress.length - 1], [100, 5]);
  const missing = await reduce(sdk, '/nonexistent/in.glb', out, 0.5, false, config.tsnx);
  assert.deepStrictEqual(missing.result, { returnCode: 1, textureCoordinatesDropped: false });
});

test('conversions and reductions side by side; the JavaScript thread runs on', realProgram, async () => {
  let ticks = 0;
  const timer = setInterval(() => { ++ticks; }, 5);
  const folder = scratch('together');
  const slow = writeFake(folder, 'sleep 0.3; exit 7');
  const results = await Promise.all([
    sdk.convertModel(path.join(config.fixtures, 'box.step'), path.join(folder, 'a.glb'), 100, () => {}),
    sdk.convertModel(helmet, path.join(folder, 'b.obj'), 100, () => {}),
    sdk.reduceModel('in.glb', 'out.glb', 100, false, () => {}, slow),
    sdk.reduceModel(helmet, path.join(folder, 'h.glb'), 0.5, false, () => {}, config.tsnx),
  ]);
  clearInterval(timer);
  assert.strictEqual(results[0].numberOfTriangles, 12);
  assert.strictEqual(results[1].numberOfTriangles, 224);
  assert.deepStrictEqual(results[2], { returnCode: 7, textureCoordinatesDropped: false });
  assert.deepStrictEqual(results[3], { returnCode: 0, textureCoordinatesDropped: true });
  assert.ok(ticks > 10, `${ticks}`);
});

async function meshCounts(file) {
  const { NodeIO } = await import('@gltf-transform/core');
  const { ALL_EXTENSIONS } = await import('@gltf-transform/extensions');
  const document = await new NodeIO().registerExtensions(ALL_EXTENSIONS).read(file);
  let triangles = 0;
  let vertices = 0;
  let positions = 0;
  for (const mesh of document.getRoot().listMeshes()) {
    for (const primitive of mesh.listPrimitives()) {
      const position = primitive.getAttribute('POSITION');
      const count = position.getCount();
      vertices += count;
      const array = position.getArray();
      const distinct = new Set();
      for (let i = 0; i < array.length; i += 3) distinct.add(`${array[i]},${array[i + 1]},${array[i + 2]}`);
      positions += distinct.size;
      triangles += (primitive.getIndices() ? primitive.getIndices().getCount() : count) / 3;
    }
  }
  return { triangles, vertices, positions };
}

test('preserveUVs asks tsnx to keep texture coordinates with the decimation', async () => {
  const cases = [[[true], ['-s', 'decimation:preserveUVs', 'true']], [[false], []], [[undefined], []], [[], []]];
  for (const [preserve, extra] of cases) {
    const folder = scratch('uvs');
    const program = writeFake(folder, 'exit 0');
    await reduce(sdk, 'in.glb', 'out.glb', 0.5, false, program, ...preserve);
    assert.deepStrictEqual(fakeArguments(folder),
      ['-i', 'in.glb', '-s', 'decimation:preserveMaterialBorders', 'true', ...extra, '-d', 'v:50%', '-e', 'out.glb'],
      JSON.stringify(preserve));
  }
});

test('real tsnx on the textured helmet: dropped texture coordinates are reported, kept ones are written',
  realProgram, async () => {
    const folder = scratch('tsnx-uvs');
    const texcoords = async (file) => {
      const { NodeIO } = await import('@gltf-transform/core');
      const { ALL_EXTENSIONS } = await import('@gltf-transform/extensions');
      const document = await new NodeIO().registerExtensions(ALL_EXTENSIONS).read(file);
      return document.getRoot().listMeshes().flatMap((m) => m.listPrimitives())
        .every((p) => p.getAttribute('TEXCOORD_0') !== null);
    };
    const dropped = path.join(folder, 'dropped.glb');
    assert.deepStrictEqual((await reduce(sdk, helmet, dropped, 0.5, false, config.tsnx)).result,
      { returnCode: 0, textureCoordinatesDropped: true });
    assert.strictEqual(await texcoords(dropped), false);
    const kept = path.join(folder, 'kept.glb');
    assert.deepStrictEqual((await reduce(sdk, helmet, kept, 0.5, false, config.tsnx, true)).result,
      { returnCode: 0, textureCoordinatesDropped: false });
    assert.strictEqual(await texcoords(kept), true);
    assert.strictEqual(await validate(kept), 0);
  });

test('real tsnx: every triangle kept at 1; the inner box of nested.glb removed', realProgram, async () => {
  const folder = scratch('tsnx-counts');
  const kept = path.join(folder, 'kept.glb');
  assert.deepStrictEqual((await reduce(sdk, scan, kept, 1, false, config.tsnx)).result, { returnCode: 0, textureCoordinatesDropped: false });
  assert.strictEqual((await meshCounts(kept)).triangles, (await meshCounts(scan)).triangles);
  assert.strictEqual((await meshCounts(nested)).triangles, 24);
  const outer = path.join(folder, 'outer.glb');
  assert.deepStrictEqual((await reduce(sdk, nested, outer, 100, true, config.tsnx)).result, { returnCode: 0, textureCoordinatesDropped: false });
  assert.strictEqual((await meshCounts(outer)).triangles, 12);
});
