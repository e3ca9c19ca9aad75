#pragma once
// The byte budget of a compaction to a file-size target. The attempts of
// the compaction share one state: what the last output measured, how its
// bytes split between mesh data, textures kept as they are and baked atlas
// textures, and the texture sizes the next attempt uses. Sizes are bytes held
// as reals; L is the target in bytes (megabytes x 1024 x 1024).
#include "operations/AtlasGroup.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tsn {
class DecimationSession;
}

namespace tsnx {

class Asset;
class Texture;

constexpr int kBudgetSlotCount = 23;

// Metallic, roughness and occlusion are packed into one texture by the
// writer: they are halved together and never enlarged.
bool isPackedSlot(std::int32_t slot);

struct TextureStatistics {
    std::int32_t kind = 0; // the kind of the atlas group it describes
    std::array<double, kBudgetSlotCount> bytesPerPixel{};
    std::array<double, kBudgetSlotCount> pixelSum{};
    std::array<double, kBudgetSlotCount> byteSum{};

    // bytes per pixel = byte sum / pixel sum for every slot with pixels.
    void finalize();
};

struct KeptTextureInfo {
    std::int32_t materialIndex = -1;
    std::shared_ptr<Texture> texture;
    std::int32_t slot = 0;
    double pixels = 0;
    double bytes = 0; // encoded size
    double bytesPerPixel = 0;
    bool baked = false;      // the texture belongs to an atlas
    std::int32_t divisor = 1; // shrink factor per direction, a power of two
};

using TextureKey = std::shared_ptr<Texture>;

struct MegabyteCompactState {
    explicit MegabyteCompactState(double megabytes);

    std::int32_t attempt = 0;
    bool fitsAsIs = false;
    std::int32_t decimationStuckAttempt = -1;
    bool uvPreservationDropped = false;
    bool invisibleGeometryRemoved = false;
    double targetMegabytes = 0;
    std::int32_t restartDirection = 0; // 0 done, 1 result too small, 2 result too big
    std::array<std::int32_t, kBudgetSlotCount> slotResolution{}; // 0: slot not baked
    std::int32_t halvingStep = 0;
    std::int32_t slotGroupCursor = 0;
    double atlasTextureEstimate = 0;
    double keptTextureEstimate = 0;
    double textureBytes = 0;
    double vertexCount = 0;
    double meshBytes = 0;
    double animationBytes = 0;
    TextureStatistics slotStatistics;
    std::vector<TextureStatistics> atlasStatistics;
    std::vector<AtlasGroup> atlasGroups;
    double overheadBytes = 5120;
    std::map<TextureKey, KeptTextureInfo> keptTextures;
    std::map<TextureKey, std::int32_t> atlasTextureHistory;
    std::map<TextureKey, std::int32_t> atlasMembership;
    std::int32_t powerOfTwoMode = 0;
    double meshBudget = 0;
    double textureBudget = 0;
    double keptTextureBudget = 0;
    double atlasTextureBudget = 0;
    // Encoded sizes by texture, reused while a texture stays in the output;
    // held weakly so that textures of earlier attempts are released.
    std::map<std::weak_ptr<Texture>, std::uint64_t, std::owner_less<std::weak_ptr<Texture>>> encodedSizes;
    // The decimator's last run: an attempt that decimates the same prepared
    // copy of the input to a lower vertex target goes on from where it
    // stopped (null: every attempt decimates from the start).
    std::shared_ptr<tsn::DecimationSession> decimation;

    double targetBytes() const { return targetMegabytes * 1024.0 * 1024.0; }
    // The size the last measurement gives: textures, meshes and the overhead.
    double measuredBytes() const { return textureBytes + meshBytes + overheadBytes; }
};

// Measures the output through the glTF writer and sets restartDirection:
// 2 when it is too big, 1 when it is below 0.8 L in one of the first two
// attempts, else 0. On a restart the kept and atlas textures are recounted.
void measureMegabyteAttempt(MegabyteCompactState& state, const Asset& output);

// The binary glTF size of the asset without images, split into mesh data and
// animation (with skin) data; false when the asset cannot be measured.
bool measureMeshBytes(const Asset& asset, double& meshBytes, double& animationBytes);

// Measured bytes per vertex after the first attempt, else the writer's
// geometry compression's typical size.
double estimateBytesPerVertex(const MegabyteCompactState& state);

// Estimated atlas and kept texture bytes; returns their sum.
double estimateTextureBytes(const MegabyteCompactState& state, double& atlasEstimate, double& keptEstimate);

// Splits a texture budget between kept and atlas textures.
void splitTextureBudget(MegabyteCompactState& state, double budget);

// The mesh budget from a candidate (ignored when negative); after a budget
// split the mesh takes 0.95 of the room the textures leave when the
// candidate is smaller.
void setMeshBudget(MegabyteCompactState& state, double candidate, bool afterSplit);

// Halves slot resolutions and kept textures until the estimate fits the
// texture budget (at most 1001 steps; with force at least one); normal slots
// that end below 512 are not baked. Returns whether the estimate changed.
bool fitTexturesToBudget(MegabyteCompactState& state, bool force, bool& slotsHalved);
std::vector<std::int32_t> chooseSlotsToHalve(MegabyteCompactState& state);
bool halveLargestKeptTexture(MegabyteCompactState& state);

// Replaces every kept texture with a divisor above 1 by a copy shrunk by it.
void applyKeptTextureScales(const MegabyteCompactState& state, Asset& output);

// Doubles the atlas slots that are cheapest per pixel while the atlas budget
// leaves room (at most 1001 doublings).
void redistributeAtlasBudget(MegabyteCompactState& state);

} // namespace tsnx
