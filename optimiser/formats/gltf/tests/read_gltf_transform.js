// Reads one .gltf or .glb file with glTF-Transform (all KHR extensions
// registered, Draco through draco3dgltf) and prints what it sees, one line
// each: "extensions <names>", then per material "material <i> <name>
// <extension names>", per texture "texture <i> <mimeType> <bytes>", and
// "lights <n>".
const path = require('path');
const { NodeIO } = require('@gltf-transform/core');
const { ALL_EXTENSIONS } = require('@gltf-transform/extensions');
const draco3d = require('draco3dgltf');

(async () => {
    const io = new NodeIO().registerExtensions(ALL_EXTENSIONS).registerDependencies({
        'draco3d.decoder': await draco3d.createDecoderModule(),
    });
    const document = await io.read(path.resolve(process.argv[2]));
    const root = document.getRoot();
    console.log('extensions ' + root.listExtensionsUsed().map((e) => e.extensionName).sort().join(' '));
    root.listMaterials().forEach((m, i) => {
        const names = m.listExtensions().map((e) => e.extensionName).sort().join(' ');
        console.log('material ' + i + ' ' + (m.getName() || '-') + ' ' + names);
    });
    root.listTextures().forEach((t, i) => {
        const image = t.getImage();
        console.log('texture ' + i + ' ' + t.getMimeType() + ' ' + (image ? image.byteLength : 0));
    });
    let lights = 0;
    root.listNodes().forEach((n) => { if (n.getExtension('KHR_lights_punctual')) lights++; });
    console.log('lights ' + lights);
})().catch((error) => console.log('failed ' + error.message));
