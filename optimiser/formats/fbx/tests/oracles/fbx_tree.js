// Prints the whole record tree of an FBX file as fbx-parser (an independent
// record-level reader) reads it, one record per line, indented by depth:
// the name, then each property (numbers shortest, booleans 1 or 0, object
// names as "Class::name", arrays as their elements joined by ",").
// Usage: node fbx_tree.js <node_modules> <file>
const path = require('path');
const fs = require('fs');
const { parseBinary, parseText } = require(path.join(process.argv[2], 'fbx-parser'));
const bytes = fs.readFileSync(process.argv[3]);
const binary = bytes.slice(0, 18).toString('latin1') === 'Kaydara FBX Binary';
const fbx = binary ? parseBinary(bytes) : parseText(bytes.toString('utf8'));
const number = (v) => (typeof v === 'bigint' ? v.toString() : Object.is(v, -0) ? '0' : String(v));
const value = (v) => {
    if (typeof v === 'boolean') return v ? '1' : '0';
    if (typeof v === 'number' || typeof v === 'bigint') return number(v);
    if (typeof v === 'string') {
        const split = v.indexOf('\u0000\u0001');
        return split >= 0 ? `"${v.slice(split + 2)}::${v.slice(0, split)}"` : `"${v}"`;
    }
    if (v && typeof v.length === 'number') return `[${Array.from(v, number).join(',')}]`;
    return `?${typeof v}`;
};
const lines = [];
const walk = (nodes, depth) => {
    for (const n of nodes) {
        lines.push(' '.repeat(depth) + [n.name, ...n.props.map(value)].join(' '));
        walk(n.nodes, depth + 1);
    }
};
walk(fbx, 0);
console.log(lines.join('\n'));
