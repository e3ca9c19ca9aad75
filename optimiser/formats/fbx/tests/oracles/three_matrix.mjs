// Prints the local matrix (column-major, 12 decimals) of the named node as
// three.js's FBXLoader (an independent scene-level reader) computes it.
// Usage: node three_matrix.mjs <node_modules> <file> <node name>
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

globalThis.document = { createElementNS: () => ({ style: {} }) };
globalThis.self = globalThis;
const [modules, file, name] = process.argv.slice(2);
const loader = pathToFileURL(path.join(modules, 'three/examples/jsm/loaders/FBXLoader.js')).href;
const { FBXLoader } = await import(loader);
const bytes = fs.readFileSync(file);
const group = new FBXLoader().parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), '');
group.traverse((o) => {
    if (o.name === name) console.log(o.matrix.elements.map((v) => v.toFixed(12)).join(','));
});
