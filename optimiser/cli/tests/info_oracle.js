// Recomputes the numbers of the asset information report from a .glb or
// .gltf file read with glTF-Transform, and prints them as one JSON object:
// world bounds and area of every mesh instance of the default scene (node
// transforms, skins not applied), vertex and triangle counts of all
// primitives, primitive, material and node counts (the node count with the
// asset's own root above the scene), texels of every texture a material
// binds (a metallic-roughness texture counts for the metallic and the
// roughness slot), attribute presence, map counts, the UV angle distortion
// and sorted animation names. Prints {"failed": message} when the file cannot be read.
const path = require('path');
const { NodeIO, ImageUtils } = require('@gltf-transform/core');
const { ALL_EXTENSIONS } = require('@gltf-transform/extensions');

function transform(m, p) {
    return [
        m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
        m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
        m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14],
    ];
}

function triangleArea(a, b, c) {
    const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
    const v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
    const x = u[1] * v[2] - u[2] * v[1];
    const y = u[2] * v[0] - u[0] * v[2];
    const z = u[0] * v[1] - u[1] * v[0];
    return 0.5 * Math.sqrt(x * x + y * y + z * z);
}

// The values of an accessor's elements in single precision, element after
// element (normalised integers read as their real values).
function singleElements(accessor) {
    const size = accessor.getElementSize();
    const values = new Float64Array(accessor.getCount() * size);
    const element = [];
    for (let i = 0; i < accessor.getCount(); i++) {
        accessor.getElement(i, element);
        for (let k = 0; k < size; k++) values[i * size + k] = Math.fround(element[k]);
    }
    return { values, size };
}

// The interior angle at corner a of the triangle (a, b, c) of elements, as
// the report measures it: single-precision corners, normalised edges,
// arccosine of the clamped dot product.
const edgeU = new Float64Array(4);
const edgeV = new Float64Array(4);
function unitEdge(points, from, to, edge) {
    const f = Math.fround;
    const { values, size } = points;
    let squares = 0;
    for (let k = 0; k < size; k++) {
        edge[k] = f(values[to * size + k] - values[from * size + k]);
        squares = f(squares + f(edge[k] * edge[k]));
    }
    const length = f(Math.sqrt(squares));
    for (let k = 0; k < size; k++) edge[k] = f(edge[k] / length);
}

function cornerAngle(points, a, b, c) {
    const f = Math.fround;
    unitEdge(points, a, b, edgeU);
    unitEdge(points, a, c, edgeV);
    let dot = 0;
    for (let k = 0; k < points.size; k++) dot = f(dot + f(edgeU[k] * edgeV[k]));
    return f(Math.acos(Math.min(1, Math.max(-1, dot))));
}

// Mean and largest |3D angle - UV angle| over the corners of the triangles;
// the mean divides by every triangle, skipped degenerate ones included.
// Null when no corner could be measured.
function angleDistortion(positions, uvs, corners) {
    const triangles = Math.floor(corners.length / 3);
    if (corners.length < 3) return null;
    let sum = 0;
    let largest = 0;
    let valid = false;
    const p = singleElements(positions);
    const q = singleElements(uvs);
    const spatial = [0, 0, 0];
    for (let t = 0; t < triangles; t++) {
        const v = [corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]];
        let degenerate = false;
        for (let k = 0; k < 3; k++) {
            spatial[k] = cornerAngle(p, v[k], v[(k + 1) % 3], v[(k + 2) % 3]);
            if (spatial[k] < 1e-8) degenerate = true;
        }
        if (degenerate) continue;
        for (let k = 0; k < 3; k++) {
            const d = Math.abs(spatial[k] - cornerAngle(q, v[k], v[(k + 1) % 3], v[(k + 2) % 3]));
            if (!Number.isFinite(d)) continue;
            largest = Math.max(largest, d);
            sum += d;
            valid = true;
        }
    }
    return valid ? { mean: sum / (3 * triangles), largest } : null;
}

function cornerIndices(primitive) {
    const indices = primitive.getIndices();
    if (indices) return indices.getArray();
    const count = primitive.getAttribute('POSITION').getCount();
    return Array.from({ length: count }, (_, i) => i);
}

(async () => {
    const io = new NodeIO().registerExtensions(ALL_EXTENSIONS);
    const document = await io.read(path.resolve(process.argv[2]));
    const root = document.getRoot();
    const report = {
        bbMin: [Infinity, Infinity, Infinity],
        bbMax: [-Infinity, -Infinity, -Infinity],
        area3D: 0,
        numVertices: 0,
        numTriangles: 0,
        numMeshes: 0,
        numMaterials: root.listMaterials().length,
        numNodes: root.listNodes().length + 1,
        numTexels: 0,
        hasUVs: false,
        hasVertexColors: false,
        hasVertexNormals: false,
        hasVertexTangents: false,
    };
    // Angle distortion: per primitive the mean over its UV sets that could be
    // measured, then the mean over the primitives that could; the largest
    // error over all of them.
    let distortionSum = 0;
    let distortionMeshes = 0;
    let distortionLargest = 0;
    for (const mesh of root.listMeshes()) {
        for (const primitive of mesh.listPrimitives()) {
            if (primitive.getMode() === 4) {
                let setSum = 0;
                let sets = 0;
                for (let set = 0; primitive.getAttribute('TEXCOORD_' + set); set++) {
                    const measured = angleDistortion(primitive.getAttribute('POSITION'),
                        primitive.getAttribute('TEXCOORD_' + set), cornerIndices(primitive));
                    if (!measured) continue;
                    setSum += measured.mean;
                    sets++;
                    distortionLargest = Math.max(distortionLargest, measured.largest);
                }
                if (sets > 0) {
                    distortionSum += setSum / sets;
                    distortionMeshes++;
                }
            }
            report.numMeshes++;
            report.numVertices += primitive.getAttribute('POSITION').getCount();
            if (primitive.getMode() === 4) report.numTriangles += Math.floor(cornerIndices(primitive).length / 3);
            report.hasUVs = report.hasUVs || !!primitive.getAttribute('TEXCOORD_0');
            report.hasVertexColors = report.hasVertexColors || !!primitive.getAttribute('COLOR_0');
            report.hasVertexNormals = report.hasVertexNormals || !!primitive.getAttribute('NORMAL');
            report.hasVertexTangents = report.hasVertexTangents || !!primitive.getAttribute('TANGENT');
        }
    }
    const scene = root.getDefaultScene() || root.listScenes()[0];
    if (scene) {
        scene.traverse((node) => {
            const mesh = node.getMesh();
            if (!mesh) return;
            const world = node.getWorldMatrix();
            for (const primitive of mesh.listPrimitives()) {
                const positions = primitive.getAttribute('POSITION');
                const points = [];
                for (let i = 0; i < positions.getCount(); i++) {
                    const p = transform(world, positions.getElement(i, []));
                    points.push(p);
                    for (let k = 0; k < 3; k++) {
                        report.bbMin[k] = Math.min(report.bbMin[k], p[k]);
                        report.bbMax[k] = Math.max(report.bbMax[k], p[k]);
                    }
                }
                if (primitive.getMode() !== 4) continue;
                const corners = cornerIndices(primitive);
                for (let t = 0; t + 2 < corners.length; t += 3) {
                    report.area3D += triangleArea(points[corners[t]], points[corners[t + 1]], points[corners[t + 2]]);
                }
            }
        });
    }
    const maps = {
        BaseColor: (m) => m.getBaseColorTexture(),
        TSNormal: (m) => m.getNormalTexture(),
        Metallic: (m) => m.getMetallicRoughnessTexture(),
        Roughness: (m) => m.getMetallicRoughnessTexture(),
        Occlusion: (m) => m.getOcclusionTexture(),
        Emissive: (m) => m.getEmissiveTexture(),
    };
    for (const name of Object.keys(maps)) report['num' + name + 'Maps'] = 0;
    for (const material of root.listMaterials()) {
        for (const [name, get] of Object.entries(maps)) {
            const texture = get(material);
            if (!texture) continue;
            report['num' + name + 'Maps']++;
            const size = texture.getImage() ? ImageUtils.getSize(texture.getImage(), texture.getMimeType()) : null;
            if (size) report.numTexels += size[0] * size[1];
        }
    }
    if (report.hasUVs && distortionMeshes > 0) {
        report.avgAngleDistortion = distortionSum / distortionMeshes;
        report.maxAngleDistortion = distortionLargest;
    }
    report.animations = root.listAnimations().map((a) => a.getName() || '<no name>').sort();
    console.log(JSON.stringify(report));
})().catch((error) => console.log(JSON.stringify({ failed: error.message })));
