'use strict';
// Files made to crash or stall OpenCASCADE's translators, converted through
// the add-on one after the other in one Node process, then a good file in the
// same process: each is refused before the translator, its promise rejected
// with the kit's reason, or (presentation the kit leaves out) converted
// without it, and the process lives on to convert the good one.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { scratch, fixture, config } = require('./support');

// The box fixture's text with one statement (or, for IGES, one record's
// parameters, kept at 80 columns) replaced.
function editedStep(from, to) {
  const text = fs.readFileSync(fixture('box.step'), 'latin1');
  assert.ok(text.includes(from), from);
  return text.replace(from, to);
}
function editedIges(from, to) {
  const lines = fs.readFileSync(fixture('box.igs'), 'latin1').split('\n');
  const at = lines.findIndex((line) => line.startsWith(from));
  assert.ok(at >= 0, from);
  lines[at] = to.padEnd(64) + lines[at].slice(64);
  return { text: lines.join('\n'), entity: Number(lines[at].slice(64, 72)) };
}

test('hostile STEP and IGES files are refused with the kit\'s reason, and the host converts a good file after them', () => {
  const folder = scratch('hostile');
  const stepReason = 'not a STEP file that can be read: ';
  const coordinate = editedIges('110,0.,30.,0.,0.,0.,0.;', '110,0.,30.,0.,1.E999,0.,0.;');
  const curves = editedIges('102,4,11,13,15,17;', '102,2147483647,11,13,15,17;');
  const cases = [
    ['point-is-direction.step',
      editedStep("#33 = AXIS2_PLACEMENT_3D('',#34,#35,#36);", "#33 = AXIS2_PLACEMENT_3D('',#35,#35,#36);"),
      stepReason + '#33: AXIS2_PLACEMENT_3D refers in its location to #35, a DIRECTION, the schema asks for a CARTESIAN_POINT'],
    // Styles the translator's colour reading would crash on: the kit leaves
    // them out, and the shape is converted.
    ['missing-style.step',
      editedStep('#354 = SURFACE_STYLE_USAGE(.BOTH.,#355);', '#354 = SURFACE_STYLE_USAGE(.BOTH.,#99999);'), null],
    ['fill-style-is-integer.step',
      editedStep("#357 = FILL_AREA_STYLE('',(#358));", "#357 = FILL_AREA_STYLE('',(3358));"), null],
    ['vector-without-direction.step', editedStep("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',$,1.);"),
      stepReason + '#29: VECTOR leaves its orientation out ($), which the schema does not make optional'],
    ['line-missing-point.step', editedStep("#27 = LINE('',#28,#29);", "#27 = LINE('',#99998,#29);"),
      stepReason + '#27: LINE refers to #99998, which the file does not hold'],
    ['line-vector-is-direction.step', editedStep("#27 = LINE('',#28,#29);", "#27 = LINE('',#28,#30);"),
      stepReason + '#27: LINE refers in its dir to #30, a DIRECTION, the schema asks for a VECTOR'],
    ['placement-holds-itself.step',
      editedStep("#33 = AXIS2_PLACEMENT_3D('',#34,#35,#36);", "#33 = AXIS2_PLACEMENT_3D('',#33,#35,#36);"),
      stepReason + '#33: AXIS2_PLACEMENT_3D refers in its location to #33, an AXIS2_PLACEMENT_3D, the schema asks for a CARTESIAN_POINT'],
    ['magnitude-1e400.step', editedStep("#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',#30,-1.E400);"),
      stepReason + '#29: VECTOR holds a number beyond 1E100 in magnitude'],
    ['coordinate-1e999.igs', coordinate.text,
      `not an IGES file that can be read: the entity of directory line ${coordinate.entity} (type 110) ` +
      'holds a number beyond 1E100 in magnitude (1.E999)'],
    ['composite-count.igs', curves.text,
      `not an IGES file that can be read: the entity of directory line ${curves.entity} (type 102) ` +
      'claims 2147483647 members of a list, where its parameters hold 4'],
  ];
  const calls = cases.map(([name, text]) => {
    fs.writeFileSync(path.join(folder, name), text, 'latin1');
    return [path.join(folder, name), path.join(folder, `${name}.glb`)];
  });
  const good = path.join(folder, 'box.glb');
  calls.push([fixture('box.step'), good]);
  const code = `
    const sdk = require(${JSON.stringify(config.module)});
    (async () => {
      const results = [];
      for (const [input, output] of ${JSON.stringify(calls)}) {
        try {
          const result = await sdk.convertModel(input, output, 100, () => {});
          results.push({ triangles: result.numberOfTriangles });
        } catch (error) { results.push({ message: error.message }); }
      }
      process.stderr.write('RESULTS' + JSON.stringify(results));
    })();`;
  const started = Date.now();
  const run = spawnSync(process.execPath, ['-e', code], { encoding: 'utf8', timeout: 60000 });
  // The host ends by itself: no signal, no timeout, every promise settled.
  assert.strictEqual(run.signal, null, run.stderr);
  assert.strictEqual(run.status, 0, run.stderr);
  assert.ok(Date.now() - started < 30000);
  const results = JSON.parse(run.stderr.split('RESULTS').pop());
  cases.forEach(([name, , reason], i) => {
    const input = calls[i][0];
    if (reason === null) {
      assert.ok(results[i].triangles > 0, `${name}: ${JSON.stringify(results[i])}`);
      assert.ok(fs.statSync(calls[i][1]).size > 0, name);
      return;
    }
    assert.deepStrictEqual(results[i],
      { message: `Failed to transfer model:${input}: Failed to parse file ${input} due to: ${reason}` }, name);
    assert.ok(!fs.existsSync(calls[i][1]), name);
  });
  assert.ok(results[cases.length].triangles > 0, JSON.stringify(results[cases.length]));
  assert.ok(fs.statSync(good).size > 0);
});
