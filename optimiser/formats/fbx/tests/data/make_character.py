"""Builds blender_character.fbx with Blender's bundled FBX exporter (binary 7.4):

  Body     a skinned column (a cylinder of 8 sides and 6 rings, 1.8 m tall)
           bound to the armature "Rig" by height: Hips, Spine, Head in a
           chain, each vertex weighted between its two nearest bones.
  Rig      the armature of three bones, its object placed at (0, 0, 0.1);
           one action "Walk" over frames 1 to 24: Hips slides forward and
           back (linear location keys), Spine leans and Head turns (keyed
           quaternion rotations).
  Hat      a mesh parented to the Head bone, its origin 0.3 m beside its
           geometry (the pivot it turns about is away from the shape).
  Lever    an empty rotated 30 degrees about Z at (1, 0, 0), with the child
           mesh "Paddle" whose origin is at the empty's but whose geometry
           sits 0.5 m out along X; Lever is keyed turning about its pivot.

Run with Blender 3.4 (Debian's package):
  PYTHONHASHSEED=0 blender -b --factory-startup --python-exit-code 1 --python make_character.py -- <output folder>
The exporter derives its object ids from Python's string hashes, hence the
fixed seed; two runs then differ only in the time stamps of writing.
"""
import math
import os
import sys

import bpy
import bmesh

ARGS = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
OUT = os.path.abspath(ARGS[0] if ARGS else os.path.dirname(__file__))
HEIGHT = 1.8
BONES = (("Hips", 0.0, 0.6), ("Spine", 0.6, 1.2), ("Head", 1.2, 1.8))


def empty_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.frame_start, scene.frame_end = 1, 24
    scene.render.fps = 24
    return scene


def mesh_object(name, build):
    """A mesh object `name` whose data is filled by build(bm)."""
    data = bpy.data.meshes.new(name + "Mesh")
    bm = bmesh.new()
    build(bm)
    bm.to_mesh(data)
    bm.free()
    obj = bpy.data.objects.new(name, data)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def column(bm):
    bmesh.ops.create_cone(bm, cap_ends=True, segments=8, radius1=0.25, radius2=0.25, depth=HEIGHT)
    bmesh.ops.translate(bm, verts=bm.verts, vec=(0, 0, HEIGHT / 2))
    # Cut the column into rings so that the bones bend it.
    edges = [e for e in bm.edges if abs(e.verts[0].co.z - e.verts[1].co.z) > 1e-6]
    bmesh.ops.subdivide_edges(bm, edges=edges, cuts=5, use_grid_fill=True)


def box(size, offset):
    def build(bm):
        bmesh.ops.create_cube(bm, size=1.0)
        bmesh.ops.scale(bm, verts=bm.verts, vec=size)
        bmesh.ops.translate(bm, verts=bm.verts, vec=offset)
    return build


def bone_weights(z):
    """(bone, weight) pairs for a vertex at height z: between the centres of
    the two nearest bones."""
    centres = [(name, (a + b) / 2) for name, a, b in BONES]
    if z <= centres[0][1]:
        return [(centres[0][0], 1.0)]
    if z >= centres[-1][1]:
        return [(centres[-1][0], 1.0)]
    for (lo, zl), (hi, zh) in zip(centres, centres[1:]):
        if zl <= z <= zh:
            w = (z - zl) / (zh - zl)
            return [(lo, 1.0 - w), (hi, w)]
    return []


def quaternion(axis, degrees):
    half = math.radians(degrees) / 2
    s = math.sin(half)
    return (math.cos(half), axis[0] * s, axis[1] * s, axis[2] * s)


def character():
    scene = empty_scene()

    armature = bpy.data.armatures.new("RigData")
    rig = bpy.data.objects.new("Rig", armature)
    scene.collection.objects.link(rig)
    rig.location = (0, 0, 0.1)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    parent = None
    for name, a, b in BONES:
        bone = armature.edit_bones.new(name)
        bone.head, bone.tail = (0, 0, a), (0, 0, b)
        bone.parent = parent
        bone.use_connect = parent is not None
        parent = bone
    bpy.ops.object.mode_set(mode="OBJECT")

    body = mesh_object("Body", column)
    groups = {name: body.vertex_groups.new(name=name) for name, _, _ in BONES}
    for vertex in body.data.vertices:
        for name, weight in bone_weights(vertex.co.z):
            groups[name].add([vertex.index], weight, "REPLACE")
    body.parent = rig
    body.modifiers.new("Armature", "ARMATURE").object = rig

    # The hat hangs from the head bone; its origin is beside its geometry.
    hat = mesh_object("Hat", box((0.4, 0.4, 0.15), (-0.3, 0, 0.1)))
    hat.parent = rig
    hat.parent_type = "BONE"
    hat.parent_bone = "Head"
    hat.location = (0.3, 0, 0)

    lever = bpy.data.objects.new("Lever", None)
    scene.collection.objects.link(lever)
    lever.location = (1.0, 0, 0)
    lever.rotation_euler = (0, 0, math.radians(30))
    paddle = mesh_object("Paddle", box((0.5, 0.1, 0.1), (0.5, 0, 0)))
    paddle.parent = lever

    poses = rig.pose.bones
    for frame, x in ((1, 0.0), (12, 0.3), (24, 0.0)):
        poses["Hips"].location = (0, x, 0)
        poses["Hips"].keyframe_insert("location", frame=frame)
    for frame, lean in ((1, 0.0), (12, 20.0), (24, 0.0)):
        poses["Spine"].rotation_quaternion = quaternion((1, 0, 0), lean)
        poses["Spine"].keyframe_insert("rotation_quaternion", frame=frame)
    for frame, turn in ((1, 0.0), (8, 35.0), (16, -35.0), (24, 0.0)):
        poses["Head"].rotation_quaternion = quaternion((0, 1, 0), turn)
        poses["Head"].keyframe_insert("rotation_quaternion", frame=frame)
    rig.animation_data.action.name = "Walk"
    for curve in rig.animation_data.action.fcurves:
        if curve.data_path.endswith("location"):
            for key in curve.keyframe_points:
                key.interpolation = "LINEAR"

    for frame, angle in ((1, 30.0), (24, 120.0)):
        lever.rotation_euler = (0, 0, math.radians(angle))
        lever.keyframe_insert("rotation_euler", frame=frame)
    lever.animation_data.action.name = "Swing"

    scene.frame_set(1)
    bpy.ops.export_scene.fbx(filepath=os.path.join(OUT, "blender_character.fbx"), use_selection=False,
                             object_types={"ARMATURE", "MESH", "EMPTY"}, add_leaf_bones=False,
                             bake_anim=True, bake_anim_use_all_actions=False, bake_anim_use_nla_strips=False,
                             bake_anim_force_startend_keying=True, apply_unit_scale=True,
                             use_mesh_modifiers=False, embed_textures=False, path_mode="AUTO")


character()
