#pragma once
// Texture-bake inputs derived from the settings store: the sample count
// rule, the core's bake record, the slot sizes with their limits and the
// per-slot resolution table.
#include "facade/BakeSettings.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace tsnx {

class Asset;

// Slot number to (width, height) in pixels; a width of 0 means "not baked".
using SlotResolutionMap = std::map<int, std::pair<std::int32_t, std::int32_t>>;

constexpr std::int32_t kMaxBakeResolution = 16384;
constexpr std::int32_t kLargeBakeResolution = 8192;

// Samples per texel: 1, 4, 8 or 16; other stored values are mapped with a warning.
std::uint64_t getBakeSampleCount();

// The core's record for one bake, from the settings.
tsn::BakeSettings makeBakeSettings(bool sourceIsEmpty);

// The pixel size setting of a material slot (0 for slots without one).
std::int32_t getSlotBakeResolution(int slot);

// Square sizes for the twenty slots that have a resolution setting.
SlotResolutionMap defaultBakeResolutions();

// Clamps sizes above the supported maximum and warns about very large ones.
void limitBakeResolutions(SlotResolutionMap& resolutions);

// 4 (tangent space) or 5 (object space).
int bakedNormalSlot();

// The slots baked even when the source has no texture for them.
std::set<int> generatedBakeSlots();

} // namespace tsnx
