#pragma once
// glTF 2.0 writing from an asset: a .gltf document with its binary file and
// texture files beside it, or one GLB file.
#include "asset/Asset.h"
#include "base/Metrics.h"
#include "gltf/ExportMetadata.h"
#include "gltf/GltfDocument.h"
#include "gltf/GltfDraco.h"

#include <string>

namespace tsnx {

// Writes a deep copy of the asset, prepared for glTF, to path (".gltf" or
// ".glb" included); the texture files of a .gltf go into directory. False
// when the asset cannot be prepared or a file cannot be written; nothing is
// written when the document cannot be built. metrics (may be null) receives
// "filename", one "image" child per image, "maxTextureSize" and, for .gltf,
// "t_storeImages"; metadata (may be null) the path and one record per image.
// With sizeOut (two numbers) nothing is written: the document is built up to
// the binary layout and sizeOut receives the padded binary size without
// images and the bytes of its animation and skin data.
bool exportGLTF(const Asset& asset, const std::string& path, const std::string& directory, bool binary, bool unlit,
                const GeoCompressionOptions& compression, tsn::Metrics* metrics = nullptr,
                std::uint64_t* sizeOut = nullptr, ExportMetadata* metadata = nullptr);

// The two halves of exportGLTF. The asset prepared for glTF: a deep copy
// with empty meshes removed, default materials, the root transform baked,
// UV sets checked, meshes validated and (by the settings) reordered for the
// vertex cache, tangents dropped and materials converted. False, with the
// error logged, when the meshes do not pass the validation; quiet keeps the
// UV warnings back. Without orderFaces the faces keep their order (the
// degenerate triangles and unused vertices go all the same): the reordering
// is the one costly step, and neither the texture collection nor the byte
// count of an export without geometry compression depends on it.
struct PreparedGltfAsset {
    Asset asset;
    bool texturesOk = false; // the UV sets allow texture references
};
bool prepareGltfExport(const Asset& source, bool quiet, PreparedGltfAsset& prepared, bool orderFaces = true);
// The document of a prepared asset and its files, as exportGLTF describes.
// The meshes are unified in place, and the binary buffer refers to their
// index arrays until the files are written.
bool writePreparedGltf(PreparedGltfAsset& prepared, const std::string& path, const std::string& directory, bool binary,
                       bool unlit, const GeoCompressionOptions& compression, tsn::Metrics* metrics = nullptr,
                       std::uint64_t* sizeOut = nullptr, ExportMetadata* metadata = nullptr);

// The bytes of the GLB file exportGLTF would write for the asset with these
// options: the document is built in full, its images encoded, but nothing is
// written. 0 when the asset cannot be written.
std::uint64_t measureGlbFile(const Asset& asset, bool unlit, const GeoCompressionOptions& compression);

// The pieces of one export, in the order the driver calls them.
void writeGltfScene(const Asset& asset, bool keepRoot, GltfExportState& state);
void writeGltfLights(const Asset& asset, GltfExportState& state);
// False (with the error logged) when the mesh cannot be unified or compressed.
// The binary buffer may refer to the mesh's index array: the mesh stays
// unchanged until the files are written.
bool writeGltfMesh(Mesh& mesh, const GeoCompressionOptions& compression, std::size_t meshNumber, GltfExportState& state,
                   picojson::object& out);
void writeGltfSkins(const Asset& asset, GltfExportState& state);
void writeGltfAnimations(const Asset& asset, GltfExportState& state);

// One image of the export and where its encoded bytes come from.
struct GltfImageEntry {
    std::shared_ptr<TextureImage> image;
    std::string fileName;
    std::int32_t kind = 0;
    bool ktx = false;
};

// One glTF texture: one texture object of the asset (or a packed texture
// made from several), its sampler (-1 for the default) and image. sources
// are the material slot textures it is made from (the texture itself when
// it is not a packing), in the order the collection met them.
struct GltfTextureEntry {
    std::shared_ptr<Texture> texture;
    std::vector<std::shared_ptr<Texture>> sources;
    std::int32_t sampler = -1;
    std::int32_t image = -1;
};

// The textures, samplers and images the materials use.
struct GltfTextureTable {
    std::map<std::int32_t, std::map<std::int32_t, std::int32_t>> textureLookup; // material -> kind -> texture
    std::vector<GltfTextureEntry> textures;
    std::vector<TextureSampler> samplers;
    std::vector<GltfImageEntry> images;
    bool anyTransform = false; // some used material has a texture transform

    // The texture registered for the material and kind, or -1.
    std::int32_t lookup(std::int32_t material, std::int32_t kind) const;
};

// Which material extensions the written materials use.
struct GltfMaterialExtensions {
    bool pbrSpecularGlossiness = false;
    bool clearcoat = false;
    bool transmission = false;
    bool sheen = false;
    bool specular = false;
    bool volume = false;
    bool ior = false;
};

void collectGltfTextures(Asset& asset, const std::vector<std::int32_t>& materials, GltfTextureTable& table);

// Predicted bytes of the images a GLB export of the asset would store, per
// source texture (by identity). The images are those the writer's own
// collection makes from the prepared asset: packings of several slot
// textures (occlusion, roughness and metallic; specular and glossiness; the
// clearcoat, sheen and specular pairs) are one image, and an image beyond
// its kind's export side is the shrunk copy the writer stores. An image
// counts the source bytes the writer stores as they are, else the encoded
// size of its pixels. Its bytes are split among the slot textures it is made
// from by their pixel counts (equal parts when none has pixels), in whole
// bytes that add up to the image's, so every byte counts once. Every slot
// texture of the used materials gets an entry; those in no stored image get
// 0. Sizes the caller gives are reused: an image is measured only when a
// slot texture of it, or of an image linked to it through a shared slot
// texture, has no size above 0 in sizes; the entries of the textures so
// measured are replaced, not added to. The result is the sum of all sizes
// in the map, those the caller put there included.
using TextureSizeMap = std::map<std::shared_ptr<Texture>, std::uint64_t>;
std::uint64_t estimateTextureExportSizes(const Asset& asset, TextureSizeMap& sizes);
// The same with an empty map.
std::uint64_t estimateTextureExportSize(const Asset& asset);
// The byte count of the source bytes (or source file) the GLB writer stores
// as they are for the entry's image, or 0 when it encodes the pixels.
std::uint64_t reusedSourceSize(const GltfImageEntry& entry);
// "samplers" and "textures"; images are placed by the writer.
void writeGltfTextureEntries(const GltfTextureTable& table, GltfExportState& state);
void writeGltfMaterial(const Material& material, std::int32_t index, const GltfTextureTable& table, bool unlit,
                       GltfMaterialExtensions& extensions, GltfExportState& state);
// GLB: the images into the binary buffer; .gltf: texture files in directory.
// False when an image of a GLB cannot be encoded.
bool writeGltfImages(const GltfTextureTable& table, bool binary, const std::string& directory, GltfExportState& state,
                     tsn::Metrics* metrics, ExportMetadata* metadata);

// The files: GLB with its two chunks, or the .gltf text and its binary file
// (named binaryName, beside it). False after a write error.
bool writeGlbFile(const std::string& path, const std::string& json, const GltfBinaryBuffer& binary);
// The size of a GLB file of a JSON chunk and a binary chunk of these lengths
// (the binary already padded to 4), headers and padding included.
std::uint64_t glbFileBytes(std::uint64_t jsonBytes, std::uint64_t binaryBytes);
bool writeGlbFile(const std::string& path, const std::string& json, const std::vector<std::uint8_t>& binary);
bool writeGltfFiles(const std::string& path, const std::string& json, const std::string& binaryPath,
                    const GltfBinaryBuffer& binary);

} // namespace tsnx
