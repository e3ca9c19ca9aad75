// Prints what a glTF file holds, apart from its node tree, as one JSON
// object per file named on the command line (a JSON array of them): every
// mesh primitive with its mode, the digests of its index and attribute
// accessors (element type, component type, count, SHA-256 of the values)
// and its material; every material's factors with the image digest and UV
// set of each texture it binds; and the digests of all images. Primitives,
// materials and images are sorted, so that two files with the same content
// in another order or under another node tree give the same object. A file
// that cannot be read gives {"failed": message}.
const crypto = require('crypto');
const path = require('path');
const { NodeIO } = require('@gltf-transform/core');
const { ALL_EXTENSIONS } = require('@gltf-transform/extensions');

function sha256(bytes) {
    return crypto.createHash('sha256').update(bytes).digest('hex');
}

function accessorDigest(accessor) {
    if (!accessor) return null;
    const array = accessor.getArray();
    return {
        type: accessor.getType(),
        componentType: accessor.getComponentType(),
        normalized: accessor.getNormalized(),
        count: accessor.getCount(),
        values: sha256(Buffer.from(array.buffer, array.byteOffset, array.byteLength)),
    };
}

function textureDigest(texture, info) {
    if (!texture) return null;
    return {
        image: texture.getImage() ? sha256(texture.getImage()) : null,
        mimeType: texture.getMimeType(),
        texCoord: info ? info.getTexCoord() : 0,
    };
}

function materialDigest(material) {
    if (!material) return null;
    return {
        baseColorFactor: material.getBaseColorFactor(),
        emissiveFactor: material.getEmissiveFactor(),
        metallicFactor: material.getMetallicFactor(),
        roughnessFactor: material.getRoughnessFactor(),
        alphaMode: material.getAlphaMode(),
        alphaCutoff: material.getAlphaCutoff(),
        doubleSided: material.getDoubleSided(),
        normalScale: material.getNormalScale(),
        occlusionStrength: material.getOcclusionStrength(),
        baseColorTexture: textureDigest(material.getBaseColorTexture(), material.getBaseColorTextureInfo()),
        normalTexture: textureDigest(material.getNormalTexture(), material.getNormalTextureInfo()),
        metallicRoughnessTexture: textureDigest(material.getMetallicRoughnessTexture(),
            material.getMetallicRoughnessTextureInfo()),
        occlusionTexture: textureDigest(material.getOcclusionTexture(), material.getOcclusionTextureInfo()),
        emissiveTexture: textureDigest(material.getEmissiveTexture(), material.getEmissiveTextureInfo()),
    };
}

// Sorted by their JSON text, which is canonical here: every object above is
// built with its keys in one fixed order.
function sorted(list) {
    return list.map((item) => JSON.stringify(item)).sort().map((text) => JSON.parse(text));
}

async function digest(file) {
    const io = new NodeIO().registerExtensions(ALL_EXTENSIONS);
    const root = (await io.read(path.resolve(file))).getRoot();
    const primitives = [];
    for (const mesh of root.listMeshes()) {
        for (const primitive of mesh.listPrimitives()) {
            const attributes = {};
            for (const semantic of primitive.listSemantics().sort()) {
                attributes[semantic] = accessorDigest(primitive.getAttribute(semantic));
            }
            primitives.push({
                mode: primitive.getMode(),
                indices: accessorDigest(primitive.getIndices()),
                attributes,
                material: materialDigest(primitive.getMaterial()),
            });
        }
    }
    return {
        primitives: sorted(primitives),
        materials: sorted(root.listMaterials().map(materialDigest)),
        images: sorted(root.listTextures().map((texture) => textureDigest(texture, null))),
    };
}

(async () => {
    const results = [];
    for (const file of process.argv.slice(2)) {
        try {
            results.push(await digest(file));
        } catch (error) {
            results.push({ failed: error.message });
        }
    }
    console.log(JSON.stringify(results));
})();
