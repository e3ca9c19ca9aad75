'use strict';
// What the add-on's tests share: the module and the demo data (from the JSON
// file CMake writes beside the module), child processes whose standard
// output the tests read, and the box demo's acceptance criteria.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const repository = path.resolve(__dirname, '..', '..', '..');
const configPath = process.env.KW_NODE_SDK_CONFIG ||
  path.join(repository, 'build', 'release', 'addons', 'node-sdk', 'kwNodeSDK.json');
// Paths in the file are relative to its folder (absolute ones stay as they are).
const config = JSON.parse(fs.readFileSync(configPath, 'utf8'));
for (const key of ['module', 'demoDir']) {
  if (config[key]) config[key] = path.resolve(path.dirname(configPath), config[key]);
}
const demoDir = process.env.KW_DEMO_DIR || config.demoDir;

function load() {
  return require(config.module);
}

// The first `count` processors this process may run on, as a taskset list.
function firstProcessors(count) {
  const line = fs.readFileSync('/proc/self/status', 'utf8').split('\n').find((l) => l.startsWith('Cpus_allowed_list:'));
  const cpus = [];
  for (const range of line.split(':')[1].trim().split(',')) {
    const [first, last] = range.split('-').map(Number);
    for (let cpu = first; cpu <= (last === undefined ? first : last) && cpus.length < count; ++cpu) cpus.push(cpu);
  }
  return cpus.join(',');
}

// A new empty folder of this process under the temporary folder, removed
// when the process exits, so that tests running side by side (or two clones
// at once) never share a file.
const scratchFolders = [];
function scratchFolder() {
  if (scratchFolders.length === 0) {
    process.on('exit', () => {
      for (const folder of scratchFolders) fs.rmSync(folder, { recursive: true, force: true });
    });
  }
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kwNodeSDK-'));
  scratchFolders.push(folder);
  return folder;
}

// Runs `code` in a new node process that has the module as `sdk`; returns
// its standard output, standard error and exit status. `options.processors`
// keeps the child on that many processors (taskset), which also bounds the
// thread pools libraries size from the processors they may use.
function runChild(code, options = {}) {
  const prelude = `const sdk = require(${JSON.stringify(config.module)});\n`;
  let command = process.execPath;
  let args = [...(options.nodeArgs || []), '-e', prelude + code];
  if (options.processors) {
    args = ['-c', firstProcessors(options.processors), command, ...args];
    command = 'taskset';
  }
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: options.timeout || 120000 });
  return { stdout: result.stdout || '', stderr: result.stderr || '', status: result.status, signal: result.signal };
}

// --- the box demo's criteria (those kwHost checks for its exit code) ---

function readGroundTruth(file) {
  const poses = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const text = line.trim();
    if (!text || text.startsWith('#')) continue;
    const v = text.split(/\s+/).map(Number);
    poses[v[0]] = { q: v.slice(1, 5), t: v.slice(5, 8) };
  }
  return poses;
}

function matrixFromQuaternion([x, y, z, w]) {
  const n = Math.hypot(x, y, z, w);
  x /= n; y /= n; z /= n; w /= n;
  return [
    [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
    [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
    [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
  ];
}

// The camera-from-model rotation and translation of a model-view matrix
// (diag(1, -1, -1, 1) [R t; 0 1], column-major).
function poseFromModelView(m) {
  const sign = [1, -1, -1];
  const R = [0, 1, 2].map((r) => [0, 1, 2].map((c) => sign[r] * m[4 * c + r]));
  const t = [0, 1, 2].map((r) => sign[r] * m[12 + r]);
  return { R, t };
}

function poseError(estimate, truth) {
  const T = matrixFromQuaternion(truth.q);
  let trace = 0;
  for (let i = 0; i < 3; ++i) for (let k = 0; k < 3; ++k) trace += estimate.R[k][i] * T[k][i];
  const cosine = Math.max(-1, Math.min(1, (trace - 1) / 2));
  const translation = Math.hypot(...[0, 1, 2].map((i) => estimate.t[i] - truth.t[i]));
  return { translation, rotation: Math.acos(cosine) * 180 / Math.PI };
}

// The first "state" member of a tracking state: tracked, critical or lost.
function stateOf(trackingState) {
  let found;
  (function walk(value) {
    if (found !== undefined || value === null || typeof value !== 'object') return;
    if (!Array.isArray(value) && typeof value.state === 'string') { found = value.state; return; }
    for (const member of Object.values(value)) walk(member);
  })(trackingState);
  return found === 'tracked' || found === 'critical' ? found : 'lost';
}

const boxCriteria = {
  frameCount: 100, inViewEnd: 50, outsideBegin: 60, outsideEnd: 70, backInView: 70, maxReentryDelay: 10,
  minTrackedFraction: 0.9, maxMeanTranslation: 2.0, maxMeanRotation: 2.0, maxTranslation: 5.0, maxRotation: 5.0,
};

// frames: [{ state, translation, rotation }]; returns the failures (empty
// when the run passes) and a summary line.
function evaluate(frames, c = boxCriteria) {
  const failures = [];
  const tracked = (from, to) => frames.slice(from, to).filter((f) => f.state === 'tracked').length;
  let sumT = 0, sumR = 0, count = 0, firstReentry = -1;
  frames.forEach((f, i) => {
    if (f.state !== 'tracked') return;
    ++count; sumT += f.translation; sumR += f.rotation;
    if (!(f.translation <= c.maxTranslation) || !(f.rotation <= c.maxRotation))
      failures.push(`frame ${i} is tracked with an error of ${f.translation.toFixed(2)} mm, ${f.rotation.toFixed(2)} deg`);
    if (i >= c.outsideBegin && i < c.outsideEnd) failures.push(`frame ${i} is tracked while the object is outside`);
    if (i >= c.backInView && firstReentry < 0) firstReentry = i;
  });
  if (frames.length !== c.frameCount) failures.push(`${frames.length} frames instead of ${c.frameCount}`);
  if (tracked(0, c.inViewEnd) < c.minTrackedFraction * c.inViewEnd)
    failures.push(`${tracked(0, c.inViewEnd)} of frames 0-${c.inViewEnd - 1} tracked`);
  if (firstReentry < 0) failures.push('no frame tracked after re-entry');
  else {
    if (firstReentry - c.backInView > c.maxReentryDelay) failures.push(`re-entry tracked only at frame ${firstReentry}`);
    if (tracked(firstReentry, frames.length) < c.minTrackedFraction * (frames.length - firstReentry))
      failures.push(`${tracked(firstReentry, frames.length)} of frames ${firstReentry}-${frames.length - 1} tracked`);
  }
  const meanT = count ? sumT / count : 0, meanR = count ? sumR / count : 0;
  if (count && !(meanT < c.maxMeanTranslation && meanR < c.maxMeanRotation))
    failures.push(`mean error ${meanT.toFixed(2)} mm, ${meanR.toFixed(2)} deg`);
  const summary = `${frames.length} frames: tracked ${count}; mean error ${meanT.toFixed(2)} mm, ` +
    `${meanR.toFixed(2)} deg over tracked frames`;
  return { failures, summary };
}

module.exports = {
  config, demoDir, load, scratchFolder, runChild, readGroundTruth, poseFromModelView, poseError, stateOf, evaluate,
};
