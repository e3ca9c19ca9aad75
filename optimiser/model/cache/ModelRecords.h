#pragma once
// Archive records of meshes, materials and textures, and of the core value
// and index arrays they hold. One routine serves both directions, except for
// the texture image, whose pixel block needs an allocation on loading.
#include "archive/BoundedVectorLoad.h"
#include "cache/EigenRecords.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/Texture.h"
#include "texture/TextureIO.h"
#include "texture/TextureImage.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <array>
#include <limits>

namespace tsnx::cacheRecords {

using UnalignedVector2d = Eigen::Matrix<double, 2, 1, Eigen::DontAlign>;

// The pixel block of a record: bytes per pixel x width x height; 0 for an
// unknown format.
inline std::uint64_t pixelBlockLength(std::int32_t format, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t bytes = TextureImage::formatBytes(format);
    if (bytes == 0 || width == 0 || height == 0) return 0;
    if (width > std::numeric_limits<std::uint64_t>::max() / height / bytes) {
        throw CacheFormatError("a stored image size overflows");
    }
    return bytes * width * height;
}

} // namespace tsnx::cacheRecords

namespace tsnx {
template <> struct CacheLoadConstruction<Mesh> : DefaultCacheLoadConstruction<Mesh> {};
template <> struct CacheLoadConstruction<tsn::DoubleVector> : DefaultCacheLoadConstruction<tsn::DoubleVector> {};
template <> struct CacheLoadConstruction<Material> : DefaultCacheLoadConstruction<Material> {};
template <> struct CacheLoadConstruction<TextureInstance> : DefaultCacheLoadConstruction<TextureInstance> {};
template <> struct CacheLoadConstruction<Texture> : DefaultCacheLoadConstruction<Texture> {};
template <> struct CacheLoadConstruction<TextureImage> : DefaultCacheLoadConstruction<TextureImage> {};
template <>
struct CacheLoadConstruction<std::vector<std::uint8_t>> : DefaultCacheLoadConstruction<std::vector<std::uint8_t>> {};
} // namespace tsnx

namespace boost::serialization {

// --- Core arrays --------------------------------------------------------------

template <class Archive, class T>
void serialize(Archive& ar, tsn::ArrayHandle<T>& array, const unsigned int) {
    ar & array.vec();
}

// --- Mesh -----------------------------------------------------------------------

template <class Archive>
void serialize(Archive& ar, tsnx::Mesh& mesh, const unsigned int) {
    ar & mesh.nonTriangular;
    ar & mesh.materialIndex;
    ar & mesh.name;
    ar & mesh.positions;
    if (Archive::is_loading::value && !mesh.positions) mesh.positions = std::make_shared<tsn::DoubleVector>();
    ar & mesh.indices;
    ar & mesh.normals;
    ar & mesh.normalIndices;
    ar & mesh.colors;
    ar & mesh.quality;
    ar & mesh.tangents;
    ar & mesh.bitangents;
    ar & mesh.tangentIndices;
    ar & mesh.faceMaterials;
    ar & mesh.faceNormals;
    ar & mesh.faceAreas;
    ar & mesh.polygonIds;
    ar & mesh.jointIndices;
    ar & mesh.jointWeights;
    ar & mesh.uvSets;
    ar & mesh.uvIndexSets;
}

// --- Material --------------------------------------------------------------------

// A material value: its four numbers.
template <class Archive>
void serialize(Archive& ar, std::array<double, 4>& value, const unsigned int) {
    ar & value[0];
    ar & value[1];
    ar & value[2];
    ar & value[3];
}

template <class Archive>
void serialize(Archive& ar, tsnx::Material& material, const unsigned int) {
    ar & material.name;
    ar & material.textures;
    ar & material.namedTextures;
    ar & material.values;
    ar & material.packedLayout;
    ar & material.alphaMode;
    ar & material.alphaCutoff;
    ar & material.doubleSided;
    ar & material.unlit;
}

// --- Texture instances, transforms, textures, samplers ---------------------------------

template <class Archive>
void serialize(Archive& ar, tsnx::TextureTransform& transform, const unsigned int) {
    tsnx::cacheRecords::UnalignedVector2d offset(transform.offset[0], transform.offset[1]);
    tsnx::cacheRecords::UnalignedVector2d scale(transform.scale[0], transform.scale[1]);
    ar & offset;
    ar & transform.rotation;
    ar & scale;
    ar & transform.texCoord;
    if (Archive::is_loading::value) {
        transform.offset[0] = offset[0];
        transform.offset[1] = offset[1];
        transform.scale[0] = scale[0];
        transform.scale[1] = scale[1];
    }
}

template <class Archive>
void serialize(Archive& ar, tsnx::TextureInstance& instance, const unsigned int) {
    ar & instance.texture;
    ar & instance.transform;
    std::int32_t set = instance.ownTexCoordSet();
    ar & set;
    if (Archive::is_loading::value) instance.setTexCoordSet(set);
}

template <class Archive>
void serialize(Archive& ar, tsnx::TextureSampler& sampler, const unsigned int) {
    ar & sampler.magFilter;
    ar & sampler.minFilter;
    ar & sampler.wrapS;
    ar & sampler.wrapT;
    ar & sampler.name;
}

template <class Archive>
void serialize(Archive& ar, tsnx::Texture& texture, const unsigned int) {
    ar & texture.image;
    ar & texture.sampler;
    ar & texture.name;
}

// --- Texture images ---------------------------------------------------------------

template <class Archive>
void serialize(Archive& ar, tsnx::TextureImage::ImageSource& source, const unsigned int) {
    ar & source.kind;
    ar & source.channelMask;
    ar & source.format;
    ar & source.path;
    ar & source.data;
}

// An image whose size is known but whose pixels are not decoded yet is
// decoded first, so that the block written always matches the size written;
// one that cannot be decoded is written as an empty failed image, its source
// kept.
template <class Archive>
void save(Archive& ar, const tsnx::TextureImage& constImage, const unsigned int) {
    // Decoding fills the image's own pixel cache; it stays the same image.
    tsnx::TextureImage& image = const_cast<tsnx::TextureImage&>(constImage);
    using tsnx::cacheRecords::pixelBlockLength;
    {
        const tsnx::TextureImage::Image& record = image.imageNoLoad();
        if (!record.data && pixelBlockLength(record.format, record.width, record.height) > 0) image.load();
    }
    const tsnx::TextureImage::Image& record = image.imageNoLoad();
    std::uint64_t width = record.width;
    std::uint64_t height = record.height;
    std::int32_t state = image.state;
    std::uint64_t length = pixelBlockLength(record.format, width, height);
    if (length > 0 && !record.data) {
        width = height = length = 0;
        state = tsnx::TextureImage::Failed;
    }
    const double sixDoubles[6] = {record.uvMatrix[0], record.uvMatrix[1], record.uvMatrix[2],
                                  record.uvMatrix[3], record.uvOffset[0], record.uvOffset[1]};
    ar << record.format;
    ar << record.directRows;
    ar << width;
    ar << height;
    ar << sixDoubles;
    ar << state;
    ar << image.removeOpaqueAlpha;
    ar << image.source;
    if (length > 0) ar.save_binary(record.data, length);
}

template <class Archive>
void load(Archive& ar, tsnx::TextureImage& image, const unsigned int) {
    tsnx::TextureImage::Image record;
    double sixDoubles[6] = {1, 0, 0, 1, 0, 0};
    ar >> record.format;
    ar >> record.directRows;
    ar >> record.width;
    ar >> record.height;
    ar >> sixDoubles;
    ar >> image.state;
    ar >> image.removeOpaqueAlpha;
    ar >> image.source;
    for (int i = 0; i < 4; ++i) record.uvMatrix[i] = sixDoubles[i];
    record.uvOffset[0] = sixDoubles[4];
    record.uvOffset[1] = sixDoubles[5];
    const std::uint64_t length = tsnx::cacheRecords::pixelBlockLength(record.format, record.width, record.height);
    if (length > 0) {
        ar.requireBytes(length, 1);
        record.data = tsnx::TextureImage::allocatePixels(length);
        if (!record.data) throw std::bad_alloc();
    }
    // The image owns the buffer from here on, also when the block is short.
    image.setImage(record);
    if (length > 0) ar.load_binary(record.data, length);
    // Which channels of its source the image stands for is not stored; it
    // is found again by comparing the pixels with the decoded source, so
    // that an export writes the source file (or recombines a packed one)
    // exactly where it did before the cache, and never where the pixels
    // differ from it.
    if (image.state == tsnx::TextureImage::Loaded && length > 0 &&
        (image.source.kind == tsnx::TextureImage::ImageSource::File ||
         image.source.kind == tsnx::TextureImage::ImageSource::Memory))
        image.usedChannels = tsnx::TextureIO::sourceChannelsOf(image);
}

template <class Archive>
void serialize(Archive& ar, tsnx::TextureImage& image, const unsigned int version) {
    split_free(ar, image, version);
}

} // namespace boost::serialization
