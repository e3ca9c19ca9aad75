// Runs the Khronos glTF validator on one .gltf or .glb file and prints the
// number of errors followed by their codes, one line: "errors N CODE ...".
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const file = process.argv[2];
const bytes = new Uint8Array(fs.readFileSync(file));
validator.validateBytes(bytes, {
    uri: file,
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
        fs.readFile(path.join(path.dirname(file), decodeURIComponent(uri)), (err, data) => err ? reject(err) : resolve(new Uint8Array(data)));
    }),
}).then((report) => {
    const codes = report.issues.messages.filter((m) => m.severity === 0).map((m) => m.code + '@' + m.pointer);
    console.log('errors ' + report.issues.numErrors + (codes.length ? ' ' + codes.join(' ') : ''));
}, (error) => console.log('failed ' + error));
