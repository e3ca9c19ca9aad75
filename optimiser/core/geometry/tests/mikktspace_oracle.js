// Tangent oracle for the tangent-space tests: reads unindexed triangles
// (float32 positions, normals, texture coordinates) from the input file and
// writes the four tangent components of every corner as float32.
// Usage: node mikktspace_oracle.js <node_modules folder> <input> <output>
'use strict';
const fs = require('fs');
const path = require('path');
const [modules, input, output] = process.argv.slice(2);
const { generateTangents } = require(path.join(modules, 'mikktspace'));

const bytes = fs.readFileSync(input);
const corners = bytes.readUInt32LE(0);
const floats = new Float32Array(bytes.buffer.slice(bytes.byteOffset + 4, bytes.byteOffset + bytes.length));
const position = floats.subarray(0, 3 * corners);
const normal = floats.subarray(3 * corners, 6 * corners);
const texcoord = floats.subarray(6 * corners, 8 * corners);
const tangents = generateTangents(position, normal, texcoord);
fs.writeFileSync(output, Buffer.from(tangents.buffer, tangents.byteOffset, tangents.byteLength));
