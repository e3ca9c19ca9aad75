// Viewer of the exported scene: loads scene.gltf beside the page, frames it
// and shows it with image-based lighting from images/environment.dds.
var TSN_SCENE_DIAMETER = 3.5;

// The page lives inside a frame: the wheel zooms the view, not the page.
window.addEventListener('wheel', function (event) { event.preventDefault(); }, { passive: false });

function tsnUsesObjectSpaceNormals(gltf) {
    var materials = gltf && gltf.materials;
    if (!materials || !materials.length) return false;
    var normal = materials[0].normalTexture;
    return !!(normal && normal.extras && normal.extras.objectSpaceNormals === true);
}

function tsnFrameScene(scene, canvas, objectSpaceNormals) {
    var root = new BABYLON.Mesh('mainModelMesh', scene);
    var min = null, max = null;
    scene.meshes.slice().forEach(function (mesh) {
        if (!mesh.material || mesh === root) return;
        var material = mesh.material;
        material.forceIrradianceInFragment = true;
        material.cameraExposure = 1.2;
        material.cameraContrast = 1.5;
        material.backFaceCulling = false;
        if (objectSpaceNormals) material.useObjectSpaceNormalMap = true;
        mesh.computeWorldMatrix(true);
        var box = mesh.getBoundingInfo().boundingBox;
        min = min ? BABYLON.Vector3.Minimize(min, box.minimumWorld) : box.minimumWorld.clone();
        max = max ? BABYLON.Vector3.Maximize(max, box.maximumWorld) : box.maximumWorld.clone();
        mesh.setParent(root);
    });
    if (min && max) {
        var diagonal = max.subtract(min).length();
        var factor = diagonal > 0 ? TSN_SCENE_DIAMETER / diagonal : 1;
        var centre = min.add(max).scale(0.5);
        root.scaling = new BABYLON.Vector3(factor, factor, factor);
        root.position = centre.scale(-factor);
    }

    var camera = new BABYLON.ArcRotateCamera('camera', Math.PI / 2, Math.PI / 2, 1, BABYLON.Vector3.Zero(), scene);
    var distance = (0.5 * TSN_SCENE_DIAMETER) / Math.tan(0.5 * camera.fov);
    camera.radius = distance;
    camera.lowerRadiusLimit = 0.5 * distance;
    camera.upperRadiusLimit = 4 * distance;
    camera.minZ = camera.lowerRadiusLimit / 10;
    camera.maxZ = camera.upperRadiusLimit * 10;
    camera.wheelPrecision *= 10;
    camera.pinchPrecision *= 10;
    camera.attachControl(canvas, true);
    scene.activeCamera = camera;

    scene.environmentTexture = BABYLON.CubeTexture.CreateFromPrefilteredData('images/environment.dds', scene);
    scene.createDefaultSkybox(scene.environmentTexture, true, 4 * camera.upperRadiusLimit, 0.5);
}

// Starts the viewer on the canvas; throws when the browser has no WebGL.
function tsnLoadScene(canvas) {
    var engine = new BABYLON.Engine(canvas, true);
    var scene = new BABYLON.Scene(engine);
    var request = new XMLHttpRequest();
    request.open('GET', 'scene.gltf');
    request.onload = function () {
        var objectSpaceNormals = false;
        try {
            objectSpaceNormals = tsnUsesObjectSpaceNormals(JSON.parse(request.responseText));
        } catch (error) {
            console.warn('scene.gltf: ' + error);
        }
        engine.displayLoadingUI();
        BABYLON.SceneLoader.Append('', 'scene.gltf', scene, function () {
            tsnFrameScene(scene, canvas, objectSpaceNormals);
            engine.hideLoadingUI();
            engine.runRenderLoop(function () { scene.render(); });
        });
    };
    request.send();
    return engine;
}
