// Reads the JSON chunk of a .glb file and prints its structure on one line:
// "meshes M nodes N leaves L places P", L being the nodes that name a mesh
// and P the number of distinct world translations among them (millimetres,
// rounded), so that a scene whose every path ends at its own place gives
// P == L. Node indices are followed as glTF gives them.
const fs = require('fs');

const bytes = fs.readFileSync(process.argv[2]);
const json = JSON.parse(bytes.subarray(20, 20 + bytes.readUInt32LE(12)).toString('utf8'));
const places = new Set();
let leaves = 0;
const multiply = (a, b) => {
    const product = new Array(16).fill(0);
    for (let column = 0; column < 4; ++column) {
        for (let row = 0; row < 4; ++row) {
            for (let k = 0; k < 4; ++k) product[4 * column + row] += a[4 * k + row] * b[4 * column + k];
        }
    }
    return product;
};
const stack = (json.scenes[json.scene || 0].nodes || []).map((index) => [index, [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]]);
while (stack.length > 0) {
    const [index, parent] = stack.pop();
    const node = json.nodes[index];
    const world = node.matrix ? multiply(parent, node.matrix) : parent;
    if (node.mesh !== undefined) {
        ++leaves;
        places.add(world.slice(12, 15).map((v) => Math.round(1000 * v)).join(' '));
    }
    for (const child of node.children || []) stack.push([child, world]);
}
console.log(`meshes ${(json.meshes || []).length} nodes ${(json.nodes || []).length} leaves ${leaves} places ${places.size}`);
