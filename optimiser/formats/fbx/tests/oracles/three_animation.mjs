// Prints what three.js's FBXLoader (an independent scene-level reader) gives
// for one node under the file's first animation clip at each time given (in
// seconds of the file's own clock): one line per time with the translation,
// the rotation as a quaternion (x, y, z, w) and the scale, 10 numbers with 9
// decimals. Channels the clip does not animate keep the node's own values.
// Usage: node three_animation.mjs <node_modules> <file> <node name> <time>...
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

globalThis.document = { createElementNS: () => ({ style: {} }) };
globalThis.self = globalThis;
const [modules, file, name, ...times] = process.argv.slice(2);
const url = (p) => pathToFileURL(path.join(modules, p)).href;
const { FBXLoader } = await import(url('three/examples/jsm/loaders/FBXLoader.js'));
const { AnimationMixer } = await import(url('three/build/three.module.js'));
const bytes = fs.readFileSync(file);
const group = new FBXLoader().parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), '');
const node = group.getObjectByName(name);
if (!node || group.animations.length === 0) {
    console.log('missing');
    process.exit(0);
}
const mixer = new AnimationMixer(group);
mixer.clipAction(group.animations[0]).play();
for (const time of times) {
    mixer.setTime(Number(time));
    const values = [...node.position.toArray(), ...node.quaternion.toArray(), ...node.scale.toArray()];
    console.log(values.map((v) => v.toFixed(9)).join(','));
}
