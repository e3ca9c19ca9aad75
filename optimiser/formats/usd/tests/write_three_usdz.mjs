// Writes a few three.js scenes with three's USDZExporter, an independent USDZ
// writer, and prints what each scene holds as one JSON object, so that a test
// can compare an import of the packages with the source scenes.
// Usage: node write_three_usdz.mjs <output folder>
//
// The exporter keeps each single-material mesh's geometry in a layer of its
// own inside the package and reaches it by an external reference; meshes with
// several materials are written in place with one GeomSubset per group.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const threeDir = path.dirname(path.dirname(require.resolve('three')));
const THREE = await import(path.join(threeDir, 'build/three.module.js'));
const { USDZExporter } = await import(path.join(threeDir, 'examples/jsm/exporters/USDZExporter.js'));

// --- Image stand-ins ---------------------------------------------------------
// The exporter draws each texture's image onto a 2D canvas and encodes the
// canvas with toBlob. Node has neither, so the least of both is given here:
// an image class the exporter accepts (it tests for ImageBitmap), a canvas
// whose context copies the pixels with the exporter's vertical flip, and a
// PNG encoder for toBlob.

class PixelImage {
  // rgba: width × height × 4 bytes, top row first.
  constructor(width, height, rgba) {
    this.width = width;
    this.height = height;
    this.rgba = rgba;
  }
}
globalThis.ImageBitmap = PixelImage;

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function encodePng(width, height, rgba) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per channel
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; ++y) {
    rows[y * (1 + width * 4)] = 0; // no filter
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(rows, y * (1 + width * 4) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

class Canvas {
  constructor() {
    this.width = 0;
    this.height = 0;
    this.flipped = false;
    this.rgba = null;
  }
  getContext() {
    const canvas = this;
    return {
      // The exporter flips with translate(0, height) then scale(1, -1).
      translate() {},
      scale(x, y) {
        if (y < 0) canvas.flipped = !canvas.flipped;
      },
      drawImage(image, x, y, width, height) {
        if (width !== image.width || height !== image.height) throw new Error('resampling is not supported here');
        canvas.rgba = new Uint8Array(width * height * 4);
        for (let row = 0; row < height; ++row) {
          const from = canvas.flipped ? height - 1 - row : row;
          canvas.rgba.set(image.rgba.subarray(from * width * 4, (from + 1) * width * 4), row * width * 4);
        }
      },
    };
  }
  toBlob(done, mimeType) {
    if (mimeType !== 'image/png') throw new Error('only PNG is encoded here');
    done(new Blob([encodePng(this.width, this.height, this.rgba)], { type: mimeType }));
  }
}
globalThis.document = {
  createElement(name) {
    if (name !== 'canvas') throw new Error(`no ${name} element here`);
    return new Canvas();
  },
};

// A small image whose pixels all differ, so that rows, columns and channels
// that are swapped or flipped show.
function patternTexture(width, height, seed, colorSpace, withAlpha = false) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      rgba[i] = (seed + 37 * x + 11 * y) % 256;
      rgba[i + 1] = (seed * 3 + 13 * x + 71 * y) % 256;
      rgba[i + 2] = (seed * 7 + 59 * x + 29 * y) % 256;
      rgba[i + 3] = withAlpha ? (seed * 5 + 17 * x + 43 * y) % 256 : 255;
    }
  }
  const texture = new THREE.Texture(new PixelImage(width, height, rgba));
  texture.colorSpace = colorSpace;
  return texture;
}

// --- What a scene holds -------------------------------------------------------

const round = (v) => Number(v.toPrecision(9));
const list = (attribute, size) => {
  const out = [];
  if (!attribute) return out;
  for (let i = 0; i < attribute.count; ++i)
    for (let k = 0; k < size; ++k) out.push(round(attribute.getComponent(i, k)));
  return out;
};

function describeTexture(texture) {
  return { width: texture.image.width, height: texture.image.height, flipY: texture.flipY,
           pixels: Array.from(texture.image.rgba) };
}

function describeMaterial(material) {
  const out = {
    // The base colour map's alpha is the opacity of a transparent material.
    opacityFromMap: Boolean(material.map && material.transparent),
    prim: `Material_${material.id}`,
    color: [material.color.r, material.color.g, material.color.b],
    opacity: material.opacity,
    metalness: material.metalness ?? 0,
    roughness: material.roughness ?? 1,
    maps: {},
  };
  // The slot names of the asset and the channel each one is read from.
  const maps = [['map', 'baseColor'], ['normalMap', 'normal'], ['roughnessMap', 'roughness'],
                ['metalnessMap', 'metallic'], ['aoMap', 'occlusion'], ['emissiveMap', 'emissive']];
  for (const [property, slot] of maps)
    if (material[property]) out.maps[slot] = describeTexture(material[property]);
  return out;
}

// Every mesh: its exported name, world matrix (column-major), the geometry's
// vertex data and, per triangle, the material prim that the exporter binds.
function describeMeshes(scene) {
  const meshes = [];
  scene.traverse((object) => {
    if (!object.isMesh) return;
    const geometry = object.geometry;
    const index = geometry.index ? Array.from(geometry.index.array) : [...Array(geometry.attributes.position.count).keys()];
    const materials = Array.isArray(object.material) ? object.material : [object.material];
    let triangleMaterials;
    if (materials.length === 1) {
      triangleMaterials = Array(index.length / 3).fill(`Material_${materials[0].id}`);
    } else {
      triangleMaterials = Array(index.length / 3).fill(null);
      for (const group of geometry.groups) {
        const material = materials[group.materialIndex];
        if (!material) continue;
        for (let t = Math.floor(group.start / 3); t < Math.floor((group.start + group.count) / 3); ++t)
          triangleMaterials[t] = `Material_${material.id}`;
      }
    }
    meshes.push({
      name: object.name,
      world: object.matrixWorld.elements.map(round),
      indices: index,
      positions: list(geometry.attributes.position, 3),
      // Flat-shaded meshes are written without normals.
      normals: materials.every((m) => m.flatShading === true) ? [] : list(geometry.attributes.normal, 3),
      uvs: list(geometry.attributes.uv, 2),
      triangleMaterials,
    });
  });
  return meshes;
}

// --- The scenes ---------------------------------------------------------------

const standard = (parameters) => new THREE.MeshStandardMaterial(parameters);

function plainScene() {
  const scene = new THREE.Scene();
  const group = new THREE.Group();
  group.name = 'Offset';
  group.position.set(1, 2, 3);
  scene.add(group);

  const boxGeometry = new THREE.BoxGeometry(1, 2, 3);
  const box = new THREE.Mesh(boxGeometry, standard({ color: 0xff8000, metalness: 0.25, roughness: 0.75 }));
  box.name = 'Box';
  box.rotation.set(0.3, -0.5, 0.2);
  group.add(box);

  const ball = new THREE.Mesh(new THREE.SphereGeometry(0.5, 6, 4),
                              standard({ color: 0x3366cc, metalness: 1, roughness: 0.2, opacity: 0.5, transparent: true }));
  ball.name = 'Ball';
  ball.position.set(-2, 0, 0.5);
  ball.scale.set(2, 1, 0.5);
  group.add(ball);

  // The box's geometry once more, so two meshes reference one geometry layer.
  const inner = new THREE.Group();
  inner.name = 'Inner';
  inner.position.set(0, -1, 0);
  inner.quaternion.setFromAxisAngle(new THREE.Vector3(0, 0, 1), Math.PI / 3);
  group.add(inner);
  const twin = new THREE.Mesh(boxGeometry, new THREE.MeshBasicMaterial({ color: 0x20a040 }));
  twin.name = 'BoxTwin';
  twin.position.set(0.5, 0, 0);
  inner.add(twin);
  return scene;
}

function texturedScene() {
  const scene = new THREE.Scene();
  const color = patternTexture(4, 2, 5, THREE.SRGBColorSpace);
  color.repeat.set(2, 3);
  color.offset.set(0.25, 0.5);
  color.wrapS = color.wrapT = THREE.RepeatWrapping;
  const normal = patternTexture(2, 3, 90, THREE.NoColorSpace);
  normal.flipY = false; // written as it stands
  // Roughness, metalness and occlusion from one image, as in glTF files.
  const packed = patternTexture(3, 2, 150, THREE.NoColorSpace);
  const material = standard({
    color: 0xffffff, map: color, normalMap: normal, roughnessMap: packed, metalnessMap: packed,
    aoMap: packed, metalness: 1, roughness: 1, emissive: 0xffffff, emissiveMap: color,
  });
  const planeGeometry = new THREE.PlaneGeometry(2, 1, 2, 1);
  // A second UV set ("st1"), which the import does not take for set 0.
  const uv1 = planeGeometry.attributes.uv.clone();
  for (let i = 0; i < uv1.count; ++i) uv1.setXY(i, 0.5 * uv1.getX(i) + 0.25, 0.1);
  planeGeometry.setAttribute('uv1', uv1);
  const plane = new THREE.Mesh(planeGeometry, material);
  plane.name = 'Panel';
  plane.position.set(0, 0.5, -1);
  plane.rotation.x = -Math.PI / 2;
  scene.add(plane);

  // A transparent material takes its opacity from the map's alpha.
  const glass = standard({ map: patternTexture(2, 3, 200, THREE.SRGBColorSpace, true), transparent: true,
                           opacity: 0.8, roughness: 0.3 });
  const pane = new THREE.Mesh(new THREE.PlaneGeometry(1, 1), glass);
  pane.name = 'Pane';
  pane.position.set(2, 0, 0);
  scene.add(pane);
  return scene;
}

function groupsScene() {
  const scene = new THREE.Scene();
  const red = standard({ color: 0xff0000, roughness: 0.1 });
  const green = standard({ color: 0x00ff00, roughness: 0.4, metalness: 0.6 });
  const blue = standard({ color: 0x0000ff, roughness: 0.9 });
  // BoxGeometry makes one group per side; three materials, each used twice.
  const box = new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1, 1, 2, 1), [red, green, blue, red, green, blue]);
  box.name = 'Dice';
  box.position.set(0, 0, 4);
  box.scale.set(3, 3, 3);
  scene.add(box);

  // The same under a mesh with one material: the parent's binding is
  // inherited by the child, whose subsets bind their own materials.
  const table = new THREE.Mesh(new THREE.BoxGeometry(4, 0.2, 4), standard({ color: 0x8b5a2b, roughness: 0.8 }));
  table.name = 'Table';
  table.position.set(0, -2, 0);
  scene.add(table);
  const stacked = new THREE.Mesh(box.geometry, [blue, red, green, blue, red, green]);
  stacked.name = 'Stacked';
  stacked.position.set(0, 0.6, 0);
  table.add(stacked);
  return scene;
}

// Transforms written as separate operations: an animated node (sampled
// translate, orient and scale), a node with a pivot (an inverted operation in
// the order), beside a camera and a flat-shaded, unindexed mesh.
function animatedScene() {
  const scene = new THREE.Scene();
  const spinner = new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), standard({ color: 0x808080 }));
  spinner.name = 'Spinner';
  spinner.position.set(9, 9, 9); // the animation's first keys replace these
  scene.add(spinner);
  const turn = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 1, 0).normalize(), 0.7);
  const later = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 1, 0), 2);
  const clip = new THREE.AnimationClip('move', 2, [
    new THREE.VectorKeyframeTrack('Spinner.position', [0, 1, 2], [1, 2, 3, 4, 5, 6, 7, 8, 9]),
    new THREE.QuaternionKeyframeTrack('Spinner.quaternion', [0, 2], [...turn.toArray(), ...later.toArray()]),
    new THREE.VectorKeyframeTrack('Spinner.scale', [0, 2], [2, 3, 4, 1, 1, 1]),
  ]);

  const hinge = new THREE.Mesh(new THREE.BoxGeometry(2, 0.2, 0.2), standard({ color: 0x404040 }));
  hinge.name = 'Hinge';
  hinge.position.set(0, 1, 0);
  hinge.pivot = new THREE.Vector3(1, 0, 0);
  hinge.rotation.set(0, 0, Math.PI / 4);
  hinge.scale.set(1, 2, 1);
  scene.add(hinge);

  const camera = new THREE.PerspectiveCamera(50, 1.5, 0.1, 100);
  camera.name = 'View';
  camera.position.set(0, 2, 10);
  scene.add(camera);

  const facets = new THREE.Mesh(new THREE.OctahedronGeometry(0.5), standard({ color: 0xc0c000, flatShading: true }));
  facets.name = 'Facets';
  facets.position.set(-3, 0, 0);
  scene.add(facets);
  return { scene, animations: [clip] };
}

const scenes = { plain: plainScene, textured: texturedScene, groups: groupsScene, animated: animatedScene };

const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: node write_three_usdz.mjs <output folder>');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });
// The exporter warns about basic materials; the warnings are not the report.
console.warn = () => {};

const report = {};
for (const [name, build] of Object.entries(scenes)) {
  const built = build();
  const scene = built.isScene ? built : built.scene;
  const animations = built.isScene ? [] : built.animations;
  scene.updateMatrixWorld(true);
  const bytes = await new USDZExporter().parseAsync(scene, { animations });
  // Animated nodes are described as they stand at the first time code.
  if (animations.length > 0) {
    const mixer = new THREE.AnimationMixer(scene);
    for (const clip of animations) mixer.clipAction(clip).play();
    mixer.update(0);
    scene.updateMatrixWorld(true);
  }
  const file = path.join(outDir, `${name}.usdz`);
  fs.writeFileSync(file, Buffer.from(bytes));
  const materials = new Map();
  scene.traverse((object) => {
    if (!object.isMesh) return;
    for (const m of Array.isArray(object.material) ? object.material : [object.material])
      materials.set(m.uuid, describeMaterial(m));
  });
  report[name] = { file, meshes: describeMeshes(scene), materials: [...materials.values()] };
}
console.log(JSON.stringify(report));
