// Writes three_box.usdz with three.js's USDZExporter (npm three), an
// independent USDZ writer, and three_box.json with the numbers the package
// must import to: two box meshes under a translated group, each with a
// standard material of its own colour, metalness and roughness. The exporter
// keeps each mesh's geometry in a layer of its own inside the package and
// reaches it by an external reference.
// Usage: node make_three_box.mjs [output folder, default: this folder]
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const threeDir = path.dirname(path.dirname(require.resolve('three')));
const THREE = await import(path.join(threeDir, 'build/three.module.js'));
const { USDZExporter } = await import(path.join(threeDir, 'examples/jsm/exporters/USDZExporter.js'));

const outDir = process.argv[2] ?? path.dirname(fileURLToPath(import.meta.url));
fs.mkdirSync(outDir, { recursive: true });

const scene = new THREE.Scene();
const group = new THREE.Group();
group.name = 'Boxes';
group.position.set(1, 2, -3);
scene.add(group);
const red = new THREE.MeshStandardMaterial({ color: 0xcc3322, metalness: 0.25, roughness: 0.75 });
const blue = new THREE.MeshStandardMaterial({ color: 0x2244aa, metalness: 0.8, roughness: 0.2 });
const left = new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), red);
left.name = 'Left';
left.position.set(-1, 0, 0);
group.add(left);
const right = new THREE.Mesh(new THREE.BoxGeometry(0.5, 2, 0.5), blue);
right.name = 'Right';
right.position.set(1.5, 0, 0);
group.add(right);
scene.updateMatrixWorld(true);

const bytes = await new USDZExporter().parseAsync(scene);
fs.writeFileSync(path.join(outDir, 'three_box.usdz'), Buffer.from(bytes));

// Numbers as the exporter writes them: seven significant digits.
const round = (v) => Number(v.toPrecision(7));
const values = (attribute) => Array.from(attribute.array, round);
const meshes = [left, right].map((mesh) => ({
  name: mesh.name,
  world: mesh.matrixWorld.toArray(), // column-major
  positions: values(mesh.geometry.attributes.position),
  normals: values(mesh.geometry.attributes.normal),
  indices: Array.from(mesh.geometry.index.array),
  material: {
    color: [mesh.material.color.r, mesh.material.color.g, mesh.material.color.b].map(round),
    metalness: mesh.material.metalness,
    roughness: mesh.material.roughness,
  },
}));
fs.writeFileSync(path.join(outDir, 'three_box.json'), JSON.stringify({ group: group.position.toArray(), meshes }, null, 1) + '\n');
