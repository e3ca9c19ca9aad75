// Writes the glTF-Transform fixtures of the compressed and quantized glTF
// tests from the sample models, with the transforms of the command line's
// quantize, meshopt, draco and sparse commands at their default options. The
// command line itself, and the image module the transforms load, need a
// native image library that is not installed here; no transform used below
// touches images, so that module is replaced by an empty one. Usage, from
// this folder: node make_compressed_fixtures.cjs . ../../fuzz/corpus
const Module = require('module');
const sharpPath = require.resolve('sharp');
const stub = new Module(sharpPath);
stub.loaded = true;
stub.exports = () => { throw new Error('no image processing in fixture generation'); };
require.cache[sharpPath] = stub;

const path = require('path');
const { NodeIO } = require('@gltf-transform/core');
const { ALL_EXTENSIONS } = require('@gltf-transform/extensions');
const { quantize, meshopt, draco, sparse } = require('@gltf-transform/functions');
const { MeshoptEncoder } = require('meshoptimizer');
const draco3d = require('draco3dgltf');

(async () => {
    const [outDir, corpusDir] = process.argv.slice(2);
    await MeshoptEncoder.ready;
    const io = new NodeIO().registerExtensions(ALL_EXTENSIONS).registerDependencies({
        'meshopt.encoder': MeshoptEncoder,
        'draco3d.encoder': await draco3d.createEncoderModule(),
        'draco3d.decoder': await draco3d.createDecoderModule(),
    });
    const sources = { armchair: path.join(corpusDir, 'armchair.glb'), helmet: path.join(outDir, 'helmet.glb') };
    const variants = {
        gt_quantize: [quantize()],
        gt_meshopt: [meshopt({ encoder: MeshoptEncoder })],
        gt_draco: [draco()],
        // Draco over quantized data: signed byte and short attributes.
        gt_quantize_draco: [quantize(), draco()],
        // Every accessor with a zero element becomes sparse (POSITION included).
        gt_sparse: [sparse({ ratio: 1 })],
    };
    for (const [model, file] of Object.entries(sources)) {
        for (const [name, transforms] of Object.entries(variants)) {
            const document = await io.read(file);
            await document.transform(...transforms);
            await io.write(path.join(outDir, `${model}_${name}.glb`), document);
        }
    }
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
