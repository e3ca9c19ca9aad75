// Reads a .glb or .gltf file with glTF-Transform and prints every triangle
// of every primitive under every node of its scenes in world space, one line
// each: the material's base colour factor (four numbers; "none" for a
// primitive without material) and the three corners (x y z each).
// Primitives that are not triangle lists print "mode <n>" instead.
const path = require('path');
const { NodeIO } = require('@gltf-transform/core');

(async () => {
    const document = await new NodeIO().read(path.resolve(process.argv[2]));
    const lines = [];
    const point = (m, a, i) => {
        const [x, y, z] = a.getElement(i, []);
        return [m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                m[2] * x + m[6] * y + m[10] * z + m[14]];
    };
    const visit = (node) => {
        const mesh = node.getMesh();
        if (mesh) {
            const m = node.getWorldMatrix();
            for (const primitive of mesh.listPrimitives()) {
                if (primitive.getMode() !== 4) {
                    lines.push('mode ' + primitive.getMode());
                    continue;
                }
                const material = primitive.getMaterial();
                const colour = material ? material.getBaseColorFactor().join(' ') : 'none';
                const positions = primitive.getAttribute('POSITION');
                const indices = primitive.getIndices();
                const count = indices ? indices.getCount() : positions.getCount();
                for (let t = 0; t + 2 < count; t += 3) {
                    const corners = [0, 1, 2].map((k) => point(m, positions, indices ? indices.getScalar(t + k) : t + k));
                    lines.push(colour + ' ' + corners.map((c) => c.join(' ')).join(' '));
                }
            }
        }
        node.listChildren().forEach(visit);
    };
    document.getRoot().listScenes().forEach((scene) => scene.listChildren().forEach(visit));
    console.log(lines.join('\n'));
})().catch((error) => console.log('failed ' + error.message));
