/*
 * The order of the lines in each routine is the file format: the same routine writes and reads,
 * and the binary archive stores no field names. Loading starts at the asset, which checks its
 * version before anything else, and descends into the node tree, where a guard bounds the
 * recursion. Adding, removing or reordering a field therefore calls for a new asset class version.
 */
#pragma once
// Archive records of the asset and its scene level: the asset (class version
// 9, thirteen fields), nodes with their instance part, lights, skins and
// animations. A loaded asset of another class version reads nothing and only
// has valid cleared.
#include "asset/Asset.h"
#include "cache/BufferRecords.h"
#include "cache/EigenRecords.h"
#include "cache/ModelRecords.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

namespace tsnx::cacheRecords {
// Must equal the number given to BOOST_CLASS_VERSION below. That one is written to the archive and
// this one is compared on loading, so if they differ, even a freshly written cache is refused.
constexpr unsigned int kAssetClassVersion = 9;
} // namespace tsnx::cacheRecords

BOOST_CLASS_VERSION(tsnx::Asset, 9)

namespace tsnx {
template <> struct CacheLoadConstruction<Skin> : DefaultCacheLoadConstruction<Skin> {};
} // namespace tsnx

namespace boost::serialization {

template <class Archive>
void serialize(Archive& ar, tsnx::Instance& instance, const unsigned int) {
    // Both forms of the transform are stored whatever transformMode says, so the inactive one also
    // survives a round trip.
    ar & instance.meshIndex;
    ar & instance.skinIndex;
    ar & instance.transformMode;
    ar & instance.matrix;
    ar & instance.translation;
    ar & instance.rotation;
    ar & instance.scale;
}

// Counts the levels of the tree while loading: children are held by value,
// so each level is one more nested load.
template <class Archive>
struct NodeDepthGuard {
    explicit NodeDepthGuard(Archive&) {}
};
template <>
struct NodeDepthGuard<tsnx::BoundedBinaryIArchive> {
    // If enterNode throws, this guard's destructor does not run and its level stays counted; the
    // guards of the outer levels still unwind.
    explicit NodeDepthGuard(tsnx::BoundedBinaryIArchive& ar) : archive(ar) { archive.enterNode(); }
    ~NodeDepthGuard() { archive.leaveNode(); }
    // A copy would call leaveNode a second time for one enterNode.
    NodeDepthGuard(const NodeDepthGuard&) = delete;
    NodeDepthGuard& operator=(const NodeDepthGuard&) = delete;
    tsnx::BoundedBinaryIArchive& archive;
};

template <class Archive>
void serialize(Archive& ar, tsnx::Node& node, const unsigned int) {
    // Has to be a named object created before the children are loaded, so that it lives through
    // all nested loads.
    NodeDepthGuard<Archive> depth(ar);
    ar & base_object<tsnx::Instance>(node);
    ar & node.children;
    ar & node.name;
    ar & node.id;
    ar & node.lightIndex;
}

template <class Archive>
void serialize(Archive& ar, tsnx::Light& light, const unsigned int) {
    // The record holds the colour as an Eigen vector, so it passes through a local copy, which is
    // written back when loading.
    Eigen::Vector3d color(light.color[0], light.color[1], light.color[2]);
    ar & light.type;
    ar & light.name;
    ar & color;
    ar & light.intensity;
    ar & light.range;
    ar & light.innerConeAngle;
    ar & light.outerConeAngle;
    if (Archive::is_loading::value) light.color = {color[0], color[1], color[2]};
}

template <class Archive>
void serialize(Archive& ar, tsnx::Skin& skin, const unsigned int) {
    ar & skin.inverseBindMatrices;
    ar & skin.joints;
    ar & skin.skeleton;
    ar & skin.name;
}

template <class Archive>
void serialize(Archive& ar, tsnx::Animation::Channel::Target& target, const unsigned int) {
    ar & target.node;
    ar & target.path;
}

template <class Archive>
void serialize(Archive& ar, tsnx::Animation::Channel& channel, const unsigned int) {
    ar & channel.target;
    ar & channel.sampler;
}

template <class Archive>
void serialize(Archive& ar, tsnx::Animation::Sampler& sampler, const unsigned int) {
    ar & sampler.interpolation;
    // Input and output are shared pointers: boost stores a buffer used by several samplers once
    // and shares it again after loading.
    ar & sampler.input;
    ar & sampler.output;
}

template <class Archive>
void serialize(Archive& ar, tsnx::Animation& animation, const unsigned int) {
    ar & animation.channels;
    ar & animation.samplers;
    ar & animation.name;
}

template <class Archive>
void serialize(Archive& ar, tsnx::Asset& asset, const unsigned int version) {
    // For example, version 8 returns here with the rest of the record unread and no exception, so
    // the caller has to test valid. That flag is not itself a stored field.
    if (Archive::is_loading::value && version != tsnx::cacheRecords::kAssetClassVersion) {
        asset.valid = false;
        return;
    }
    ar & asset.defaultMaterialIndex;
    ar & asset.meshes;
    ar & asset.skins;
    ar & asset.root;
    ar & asset.lights;
    ar & asset.materials;
    ar & asset.animations;
    ar & asset.hasSkinnedAnimations;
    ar & asset.hasMorphTargets;
    ar & asset.animationNames;
    ar & asset.displacementReferenceMin;
    ar & asset.displacementReferenceMax;
    ar & asset.copyright;
}

} // namespace boost::serialization
