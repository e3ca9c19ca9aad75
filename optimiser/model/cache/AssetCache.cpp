#include "cache/AssetCache.h"

#include "cache/AssetRecords.h"
#include "archive/BoundedBinaryIArchive.h"
#include "mesh/MeshValidation.h"

#include <boost/archive/binary_oarchive.hpp>

#include <algorithm>
#include <limits>

BOOST_CLASS_EXPORT_IMPLEMENT(tsnx::BufferDataT<float>)
BOOST_CLASS_EXPORT_IMPLEMENT(tsnx::BufferDataT<std::uint32_t>)
BOOST_CLASS_EXPORT_IMPLEMENT(tsnx::BufferDataT<std::uint16_t>)
BOOST_CLASS_EXPORT_IMPLEMENT(tsnx::BufferDataT<std::uint8_t>)
BOOST_CLASS_EXPORT_IMPLEMENT(tsnx::BufferDataT<std::int16_t>)
BOOST_CLASS_EXPORT_IMPLEMENT(tsnx::BufferDataT<std::int8_t>)

namespace tsnx {

const char* const kCacheCorruptedMessage =
    "Could not load TSNCache file. The file may be corrupted or may have been created by another tsnx version.";
const char* const kCacheOutOfDateMessage = "TSNCache file is out of date and cannot be read.";

namespace {

std::int32_t largestNodeId(const Node& root) {
    std::int32_t largest = std::numeric_limits<std::int32_t>::min();
    std::vector<const Node*> pending{&root};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        largest = std::max(largest, node->id);
        for (const Node& child : node->children) pending.push_back(&child);
    }
    return largest;
}

// What the operations after loading rely on: meshes and materials exist,
// every mesh's arrays agree with its indices, channels name samplers and
// samplers hold a value for every key.
bool isConsistent(const Asset& asset) {
    for (const Asset::MeshPtr& mesh : asset.meshes) {
        if (!mesh || validateAttributeSizes(*mesh, true).code() != 0) return false;
    }
    for (const Asset::MaterialPtr& material : asset.materials) {
        if (!material) return false;
    }
    for (const Animation& animation : asset.animations) {
        for (const Animation::Channel& channel : animation.channels) {
            if (channel.sampler < 0 || std::size_t(channel.sampler) >= animation.samplers.size()) return false;
        }
        for (const Animation::Sampler& sampler : animation.samplers) {
            if (sampler.input && sampler.output && sampler.output->elementCount() < sampler.input->elementCount()) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

void saveAssetArchive(const Asset& asset, std::streambuf& out) {
    // The bytes are those of the default flags; without no_codecvt boost
    // swaps the stream's locale, and a file stream left with boost's facet
    // after a failed write cannot be closed.
    boost::archive::binary_oarchive archive(out, boost::archive::no_codecvt);
    archive << asset;
}

void loadAssetArchive(std::streambuf& in, std::uint64_t size, Asset& asset) {
    CacheInputBuffer bounded(in, size);
    BoundedBinaryIArchive archive(bounded);
    archive >> asset;
}

tsn::Status readAssetCache(std::streambuf& in, std::uint64_t size, Asset& asset) {
    Asset loaded;
    try {
        loadAssetArchive(in, size, loaded);
    } catch (const std::exception&) {
        return tsn::Status(tsn::Status::Error, kCacheCorruptedMessage);
    }
    if (!loaded.valid) return tsn::Status(tsn::Status::Failure, kCacheOutOfDateMessage);
    if (!isConsistent(loaded)) return tsn::Status(tsn::Status::Error, kCacheCorruptedMessage);
    // Nodes made later in the run must not take ids the loaded nodes have.
    raiseNodeIdCounterPast(largestNodeId(loaded.root));
    asset = loaded;
    return tsn::Status();
}

} // namespace tsnx
