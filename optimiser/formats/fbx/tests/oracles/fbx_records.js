// Prints the FBX version, the first geometry's Vertices and PolygonVertexIndex
// as fbx-parser (an independent record-level reader) reads them.
// Usage: node fbx_records.js <node_modules> <file>
const path = require('path');
const fs = require('fs');
const { parseBinary, parseText } = require(path.join(process.argv[2], 'fbx-parser'));
const bytes = fs.readFileSync(process.argv[3]);
const binary = bytes.slice(0, 18).toString('latin1') === 'Kaydara FBX Binary';
const fbx = binary ? parseBinary(bytes) : parseText(bytes.toString('utf8'));
const find = (nodes, name) => nodes.find((n) => n.name === name);
const version = find(find(fbx, 'FBXHeaderExtension').nodes, 'FBXVersion').props[0];
const geometry = find(find(fbx, 'Objects').nodes, 'Geometry');
const list = (name) => Array.from(find(geometry.nodes, name).props[0]).join(',');
console.log(`${version} ${list('Vertices')} ${list('PolygonVertexIndex')}`);
