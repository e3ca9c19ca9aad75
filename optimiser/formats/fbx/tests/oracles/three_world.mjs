// Prints the world matrix (column-major, 12 decimals) of each named node, one
// line per name, as three.js's FBXLoader (an independent scene-level reader)
// computes it.
// Usage: node three_world.mjs <node_modules> <file> <node name>...
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

globalThis.document = { createElementNS: () => ({ style: {} }) };
globalThis.self = globalThis;
const [modules, file, ...names] = process.argv.slice(2);
const loader = pathToFileURL(path.join(modules, 'three/examples/jsm/loaders/FBXLoader.js')).href;
const { FBXLoader } = await import(loader);
const bytes = fs.readFileSync(file);
const group = new FBXLoader().parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), '');
group.updateMatrixWorld(true);
for (const name of names) {
    const node = group.getObjectByName(name);
    console.log(node ? node.matrixWorld.elements.map((v) => v.toFixed(12)).join(',') : 'missing');
}
