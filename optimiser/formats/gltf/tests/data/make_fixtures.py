"""Builds the two glTF fixtures with Blender's bundled glTF exporter:

  helmet.glb      a skinned, animated dome with 64 x 64 PNG base colour and
                  normal maps (the base colour through a Mapping node, which the
                  exporter writes as KHR_texture_transform), a two-bone
                  armature with a bone rotation and a root translation, and a
                  point light (KHR_lights_punctual).
  specgloss.gltf  a cube with a specular-glossiness material whose diffuse and
                  specular-glossiness images are external PNG files, one of
                  them named "spec gloss.png".

Run with Blender 3.4 (Debian's package):
  blender -b --factory-startup --python-exit-code 1 --python make_fixtures.py -- <output folder> [<corpus folder>]
With a corpus folder, the seeds of the glTF import fuzzer are written there
too: helmet.glb, and specgloss_embedded.gltf, the specular-glossiness
document with its buffer and images as data URIs (the fuzzer refuses
external files).
"""
import base64
import json
import math
import os
import shutil
import sys
import tempfile

import bpy

ARGS = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
OUT = os.path.abspath(ARGS[0] if ARGS else os.path.dirname(__file__))
CORPUS = os.path.abspath(ARGS[1]) if len(ARGS) > 1 else None
SIDE = 64


def empty_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.frame_start, scene.frame_end = 1, 24
    scene.render.fps = 24
    return scene


def make_image(name, pixel, alpha=False, non_color=False):
    """A SIDE x SIDE image whose pixel (x, y) is pixel(x, y) -> (r, g, b, a) in 0..1."""
    image = bpy.data.images.new(name, SIDE, SIDE, alpha=alpha)
    # The colour space first: changing it regenerates a generated image's
    # buffer, which would drop the pixels set below (the normal map came out
    # black).
    if non_color:
        image.colorspace_settings.name = "Non-Color"
    values = []
    for y in range(SIDE):
        for x in range(SIDE):
            values.extend(pixel(x, y))
    image.pixels.foreach_set(values)
    image.file_format = "PNG"
    image.update()
    return image


def checker(x, y):
    even = (x // 8 + y // 8) % 2 == 0
    return (0.85, 0.6, 0.2, 1.0) if even else (0.15, 0.2 + y / 160.0, 0.45, 1.0)


def bumps(x, y):
    # A tangent-space normal map of gentle ripples.
    nx = 0.25 * math.sin(2 * math.pi * x / 16)
    ny = 0.25 * math.cos(2 * math.pi * y / 16)
    nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
    return (0.5 + nx / 2, 0.5 + ny / 2, 0.5 + nz / 2, 1.0)


def image_node(nodes, image, location):
    node = nodes.new("ShaderNodeTexImage")
    node.image = image
    node.location = location
    return node


def export(path, **options):
    bpy.ops.export_scene.gltf(filepath=path, export_extras=False, export_cameras=False, export_yup=True,
                              export_apply=False, **options)


def helmet():
    scene = empty_scene()

    bpy.ops.mesh.primitive_uv_sphere_add(segments=16, ring_count=8, radius=1.0)
    dome = bpy.context.object
    dome.name = "Helmet"
    dome.data.name = "HelmetMesh"
    bpy.ops.object.shade_smooth()

    material = bpy.data.materials.new("HelmetShell")
    material.use_nodes = True
    nodes, links = material.node_tree.nodes, material.node_tree.links
    bsdf = nodes["Principled BSDF"]
    bsdf.inputs["Metallic"].default_value = 0.4
    bsdf.inputs["Roughness"].default_value = 0.55
    coordinates = nodes.new("ShaderNodeUVMap")
    mapping = nodes.new("ShaderNodeMapping")
    mapping.inputs["Location"].default_value = (0.25, 0.125, 0.0)
    mapping.inputs["Rotation"].default_value = (0.0, 0.0, math.radians(30))
    mapping.inputs["Scale"].default_value = (2.0, 2.0, 1.0)
    base = image_node(nodes, make_image("helmet_basecolor", checker), (-300, 300))
    links.new(coordinates.outputs["UV"], mapping.inputs["Vector"])
    links.new(mapping.outputs["Vector"], base.inputs["Vector"])
    links.new(base.outputs["Color"], bsdf.inputs["Base Color"])
    normal = image_node(nodes, make_image("helmet_normal", bumps, non_color=True), (-300, -100))
    normal_map = nodes.new("ShaderNodeNormalMap")
    links.new(normal.outputs["Color"], normal_map.inputs["Color"])
    links.new(normal_map.outputs["Normal"], bsdf.inputs["Normal"])
    dome.data.materials.append(material)

    # Two bones along the dome's axis; the vertices blend between them by height.
    bpy.ops.object.armature_add(location=(0, 0, -1))
    rig = bpy.context.object
    rig.name = "Rig"
    rig.data.name = "RigData"
    bpy.ops.object.mode_set(mode="EDIT")
    bones = rig.data.edit_bones
    root = bones[0]
    root.name = "Root"
    root.head, root.tail = (0, 0, 0), (0, 0, 1)
    crown = bones.new("Crown")
    crown.head, crown.tail, crown.parent = (0, 0, 1), (0, 0, 2), root
    bpy.ops.object.mode_set(mode="OBJECT")

    low, high = dome.vertex_groups.new(name="Root"), dome.vertex_groups.new(name="Crown")
    for vertex in dome.data.vertices:
        w = min(1.0, max(0.0, (vertex.co.z + 1.0) / 2.0))
        low.add([vertex.index], 1.0 - w, "REPLACE")
        high.add([vertex.index], w, "REPLACE")
    dome.parent = rig
    dome.location = (0, 0, 1)
    dome.modifiers.new("Armature", "ARMATURE").object = rig

    # The crown nods (Bezier keys, a curve) while the root slides at constant
    # speed (linear keys: the sampled translation is a straight line).
    crown_pose, root_pose = rig.pose.bones["Crown"], rig.pose.bones["Root"]
    crown_pose.rotation_mode = "QUATERNION"
    for frame, angle in ((1, 0.0), (12, 25.0), (24, 0.0)):
        crown_pose.rotation_quaternion = (math.cos(math.radians(angle) / 2), math.sin(math.radians(angle) / 2), 0, 0)
        crown_pose.keyframe_insert("rotation_quaternion", frame=frame)
    for frame, x in ((1, 0.0), (24, 0.5)):
        root_pose.location = (x, 0, 0)
        root_pose.keyframe_insert("location", frame=frame)
    rig.animation_data.action.name = "Nod"
    for curve in rig.animation_data.action.fcurves:
        if curve.data_path.endswith("location"):
            for key in curve.keyframe_points:
                key.interpolation = "LINEAR"

    bpy.ops.object.light_add(type="POINT", location=(2.0, -2.0, 3.0))
    lamp = bpy.context.object
    lamp.name = "Lamp"
    lamp.data.name = "LampLight"
    lamp.data.color = (1.0, 0.9, 0.8)
    lamp.data.energy = 200.0
    lamp.data.shadow_soft_size = 0.0

    scene.frame_set(1)
    # The exported vertex normals can differ in their last bits from run to
    # run; everything else is written the same each time.
    export(os.path.join(OUT, "helmet.glb"), export_format="GLB", export_lights=True, export_skins=True,
           export_animations=True, export_image_format="AUTO", export_tangents=False)


def specgloss(folder):
    empty_scene()
    bpy.ops.mesh.primitive_cube_add(size=1.0)
    cube = bpy.context.object
    cube.name = "Crate"
    cube.data.name = "CrateMesh"

    # Blender's exporter writes only metallic-roughness materials, so the
    # scene carries the two images where it exports them whole: the diffuse
    # image as base colour and the specular-glossiness image (RGB specular,
    # alpha glossiness) as emission. finish_specgloss() moves them into the
    # specular-glossiness extension.
    material = bpy.data.materials.new("SpecGloss")
    material.use_nodes = True
    nodes, links = material.node_tree.nodes, material.node_tree.links
    bsdf = nodes["Principled BSDF"]
    diffuse = image_node(nodes, make_image("diffuse", checker), (-300, 300))
    links.new(diffuse.outputs["Color"], bsdf.inputs["Base Color"])
    spec = image_node(nodes, make_image("spec gloss", lambda x, y: (0.3 + x / 256.0, 0.3, 0.25, 0.2 + y / 100.0),
                                        alpha=True), (-300, -100))
    links.new(spec.outputs["Color"], bsdf.inputs["Emission"])
    bsdf.inputs["Emission Strength"].default_value = 1.0
    cube.data.materials.append(material)

    export(os.path.join(folder, "specgloss.gltf"), export_format="GLTF_SEPARATE", export_lights=False,
           export_skins=False, export_animations=False, export_image_format="AUTO", export_tangents=False)


def finish_specgloss(path):
    """Turns the exported metallic-roughness material into the specular-glossiness
    one with Python's json module: Blender 3.4's exporter cannot write
    KHR_materials_pbrSpecularGlossiness."""
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    material = document["materials"][0]
    pbr = material.pop("pbrMetallicRoughness")
    material.pop("emissiveFactor", None)
    extension = {
        "diffuseFactor": [0.9, 0.85, 0.8, 1.0],
        "diffuseTexture": pbr["baseColorTexture"],
        "specularFactor": [0.5, 0.45, 0.4],
        "glossinessFactor": 0.8,
        "specularGlossinessTexture": material.pop("emissiveTexture"),
    }
    material.setdefault("extensions", {})["KHR_materials_pbrSpecularGlossiness"] = extension
    used = document.setdefault("extensionsUsed", [])
    if "KHR_materials_pbrSpecularGlossiness" not in used:
        used.append("KHR_materials_pbrSpecularGlossiness")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=2)
        f.write("\n")


def embedded_copy(path, target):
    """The document at path with every external buffer and image as a data URI."""
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    folder = os.path.dirname(path)
    for entry, mime in [(b, "application/octet-stream") for b in document.get("buffers", [])] + \
            [(i, i.get("mimeType", "image/png")) for i in document.get("images", [])]:
        with open(os.path.join(folder, entry["uri"].replace("%20", " ")), "rb") as f:
            entry["uri"] = "data:%s;base64,%s" % (mime, base64.b64encode(f.read()).decode("ascii"))
    with open(target, "w", encoding="utf-8") as f:
        json.dump(document, f, separators=(",", ":"))


def main():
    os.makedirs(OUT, exist_ok=True)
    helmet()
    # The separate export goes through a scratch folder so only the files the
    # document references are copied out.
    scratch = tempfile.mkdtemp()
    specgloss(scratch)
    finish_specgloss(os.path.join(scratch, "specgloss.gltf"))
    for name in os.listdir(scratch):
        shutil.copyfile(os.path.join(scratch, name), os.path.join(OUT, name))
    if CORPUS:
        os.makedirs(CORPUS, exist_ok=True)
        shutil.copyfile(os.path.join(OUT, "helmet.glb"), os.path.join(CORPUS, "helmet.glb"))
        embedded_copy(os.path.join(scratch, "specgloss.gltf"), os.path.join(CORPUS, "specgloss_embedded.gltf"))
    shutil.rmtree(scratch)


main()
