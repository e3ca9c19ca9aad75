'use strict';
// What the add-on's tests share: the module, the tree's tsnx and the fixtures
// (from the JSON file CMake writes beside the module), scratch folders, a
// conversion or reduction that records its progress, and the fake tsnx.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const repository = path.resolve(__dirname, '..', '..', '..');
const configPath = process.env.ORV_NODE_SDK_CONFIG ||
  path.join(repository, 'build', 'release', 'addons', 'model-conversion', 'orv-node-sdk.json');
const config = JSON.parse(fs.readFileSync(configPath, 'utf8'));

function load() {
  return require(config.module);
}

function scratch(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `orv-${name}-`));
}

function fixture(name) {
  return path.join(config.fixtures, name);
}

// The add-on's own fixtures (orvFixtures): the reduction inputs and the 3DXML
// archive.
function addonFixture(name) {
  return path.join(config.addonFixtures, name);
}

// Runs a conversion; resolves with {result} or {error} and the progress pairs.
async function convert(sdk, input, output, quality = 100) {
  const progress = [];
  try {
    const result = await sdk.convertModel(input, output, quality, (value, stage) => progress.push([value, stage]));
    return { result, progress };
  } catch (error) {
    return { error, progress };
  }
}

// Runs the conversions in a child process, so that its standard output can be
// read whole: that output, and each conversion's progress pairs and error
// message.
function childConversions(calls) {
  const code = `
    const sdk = require(${JSON.stringify(config.module)});
    (async () => {
      const results = [];
      for (const [input, output] of ${JSON.stringify(calls)}) {
        const progress = [];
        try {
          await sdk.convertModel(input, output, 100, (v, s) => progress.push([v, s]));
          results.push({ progress });
        } catch (error) { results.push({ message: error.message, progress }); }
      }
      process.stderr.write('RESULTS' + JSON.stringify(results));
    })();`;
  const run = spawnSync(process.execPath, ['-e', code], { encoding: 'utf8' });
  return { stdout: run.stdout, results: JSON.parse(run.stderr.split('RESULTS').pop()) };
}

async function reduce(sdk, input, output, target, removeHidden, program, ...preserveUVs) {
  const progress = [];
  try {
    const result = await sdk.reduceModel(input, output, target, removeHidden,
      (value, stage) => progress.push([value, stage]), program, ...preserveUVs);
    return { result, progress };
  } catch (error) {
    return { error, progress };
  }
}

// A fake tsnx: logs its arguments (one a line) into args.txt beside it, then
// runs `body` (shell).
function writeFake(folder, body) {
  const program = path.join(folder, 'fake-tsnx');
  fs.writeFileSync(program, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done > "${folder}/args.txt"\n${body}\n`);
  fs.chmodSync(program, 0o755);
  return program;
}

function fakeArguments(folder) {
  return fs.readFileSync(path.join(folder, 'args.txt'), 'utf8').split('\n').slice(0, -1);
}

module.exports = { config, load, scratch, fixture, addonFixture, convert, childConversions, reduce, writeFake, fakeArguments, repository };
