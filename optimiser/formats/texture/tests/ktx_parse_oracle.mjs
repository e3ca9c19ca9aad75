// Container oracle of the KTX2 tests: reads a KTX2 file with the npm package
// "ktx-parse" and prints what it found as one JSON line.
// Usage: node ktx_parse_oracle.mjs <node_modules folder> <file>
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, file] = process.argv.slice(2);
const { read } = await import(pathToFileURL(path.join(modules, 'ktx-parse', 'dist', 'index.mjs')).href);
const container = read(new Uint8Array(fs.readFileSync(file)));
const dfd = container.dataFormatDescriptor[0];
console.log(JSON.stringify({
  vkFormat: container.vkFormat,
  typeSize: container.typeSize,
  width: container.pixelWidth,
  height: container.pixelHeight,
  scheme: container.supercompressionScheme,
  levels: container.levels.map((level) => [level.levelData.byteLength, level.uncompressedByteLength]),
  colorModel: dfd.colorModel,
  transferFunction: dfd.transferFunction,
  channels: dfd.samples.map((sample) => sample.channelType),
  writer: container.keyValue.KTXwriter,
  imageDescs: container.globalData ? container.globalData.imageDescs.length : 0,
}));
