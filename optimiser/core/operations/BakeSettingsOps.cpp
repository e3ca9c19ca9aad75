/*
 * Turns stored settings into the values a texture bake consumes. The file keeps no state of its
 * own: results depend on the settings store at the moment of the call, so a later settings change
 * needs a fresh call. Slot sizes go from a slot-to-setting lookup through a table of square sizes,
 * which a separate limiting pass then edits in place. Building the table applies no limits, so a
 * caller that wants them must run that pass itself.
 */
#include "operations/BakeSettingsOps.h"

#include "material/Material.h"
#include "settings/Logging.h"
#include "settings/Settings.h"

#include <algorithm>

namespace tsnx {
namespace {

// Limits apply on reading, so an out-of-range stored value is used at the nearest bound while the
// store keeps it unchanged.
double clampedReal(int id) {
    const DoubleSetting* s = getDoubleSetting(id);
    return std::clamp(s->value, s->minValue, s->maxValue);
}

// Several slots share one setting: roughness, specular and glossiness follow the roughness size,
// and both normal slots the normal size. The result -1 marks a slot without a setting.
int resolutionSetting(int slot) {
    switch (slot) {
    case BaseColor:
    case Diffuse: return IntSettingId::BakingBaseColorMapResolution;
    case Metallic: return IntSettingId::BakingMetallicMapResolution;
    case Roughness:
    case Specular:
    case Glossiness: return IntSettingId::BakingRoughnessMapResolution;
    case Emissive: return IntSettingId::BakingEmissiveMapResolution;
    case TSNormal:
    case OSNormal: return IntSettingId::BakingNormalMapResolution;
    case Occlusion: return IntSettingId::BakingOcclusionMapResolution;
    case Displacement: return IntSettingId::BakingDisplacementMapResolution;
    case Clearcoat: return IntSettingId::BakingClearcoatMapResolution;
    case ClearcoatRoughness: return IntSettingId::BakingClearcoatRoughnessMapResolution;
    case ClearcoatNormal: return IntSettingId::BakingClearcoatNormalMapResolution;
    case Transmission: return IntSettingId::BakingTransmissionMapResolution;
    case SheenColor: return IntSettingId::BakingSheenColorMapResolution;
    case SheenRoughness: return IntSettingId::BakingSheenRoughnessMapResolution;
    case SpecularValue: return IntSettingId::BakingSpecularValueMapResolution;
    case SpecularColor: return IntSettingId::BakingSpecularColorMapResolution;
    case Thickness: return IntSettingId::BakingThicknessMapResolution;
    default: return -1;
    }
}

} // namespace

std::uint64_t getBakeSampleCount() {
    const std::int32_t v = getIntSetting(IntSettingId::BakingSampleCount)->value;
    if (v == 1 || v == 4 || v == 8 || v == 16)
        return std::uint64_t(v);
    // Unsupported counts go down to the next supported one: 6 gives 4, 12 gives 8 and 100 gives
    // 16. Zero gives 1, and a negative count, huge once unsigned, gives 16.
    const std::uint32_t u = std::uint32_t(v);
    const std::uint64_t result = u < 5 ? 1 : u < 8 ? 4 : u < 16 ? 8 : 16;
    logWarning(2) << "Baking sample count of: \"" << std::uint64_t(std::int64_t(v)) << "\" not supported. Using \""
                  << result << "\" instead" << std::endl;
    return result;
}

tsn::BakeSettings makeBakeSettings(bool sourceIsEmpty) {
    tsn::BakeSettings s;
    s.sampleCount = getBakeSampleCount();
    const IntSetting* ao = getIntSetting(IntSettingId::AoTextureSamples);
    // Only the setting's minimum is enforced here, unlike the real-valued settings, which are held
    // at both ends.
    s.occlusionSamples = std::uint64_t(std::max(ao->value, ao->minValue));
    s.occlusionFilterRadius = clampedReal(DoubleSettingId::AoFilterRadius);
    s.inpaintRadius = clampedReal(DoubleSettingId::InpaintingRadius);
    s.normalMapScale = clampedReal(DoubleSettingId::BakingNormalMapScale);
    s.cageDistance = clampedReal(DoubleSettingId::BakingMaxCageDistance);
    const double normalRadius = clampedReal(DoubleSettingId::InpaintingNormalMapRadius);
    // A negative normal-map radius means "use the general one", so inpaintRadius must be set
    // before this line. With a general radius of 8, -1 gives 8 while 0 stays 0.
    s.normalInpaintRadius = normalRadius < 0.0 ? s.inpaintRadius : normalRadius;
    s.sourceIsEmpty = sourceIsEmpty ? 1 : 0;
    s.finalize = 1;
    return s;
}

std::int32_t getSlotBakeResolution(int slot) {
    const int id = resolutionSetting(slot);
    return id < 0 ? 0 : getIntSetting(id)->value;
}

SlotResolutionMap defaultBakeResolutions() {
    SlotResolutionMap map;
    // The listing order has no effect, because the map sorts by slot number.
    for (int slot : {0, 1, 2, 8, 9, 10, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 18, 17, 19}) {
        const std::int32_t r = getSlotBakeResolution(slot);
        map.emplace(slot, std::make_pair(r, r));
    }
    return map;
}

void limitBakeResolutions(SlotResolutionMap& resolutions) {
    bool overLimit = false;
    bool large = false;
    // A size counts for one warning at most: 20000 becomes 16384 and sets only overLimit, 10000
    // stays and sets large, and 8192 sets neither. The flags keep it to one message of each kind
    // per call, however many slots are affected.
    auto check = [&](std::int32_t& v) {
        if (v > kMaxBakeResolution) {
            v = kMaxBakeResolution;
            overLimit = true;
        } else if (v > kLargeBakeResolution) {
            large = true;
        }
    };
    for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 18, 17, 19}) {
        auto it = resolutions.find(slot);
        if (it == resolutions.end())
            continue;
        check(it->second.first);
        check(it->second.second);
    }
    if (overLimit)
        logWarning(2) << "Some textures settings exceed the maximum supported resolution. Limiting to "
                      << kMaxBakeResolution << " pixels." << std::endl;
    if (large)
        logWarning(2) << "Some baked textures have very high resolution, using large amounts of memory." << std::endl;
}

int bakedNormalSlot() { return getBoolSetting(BoolSettingId::BakingTangentSpaceNormals)->value ? 4 : 5; }

std::set<int> generatedBakeSlots() {
    // At most one normal slot enters the set, since bakedNormalSlot picks either tangent or object
    // space.
    std::set<int> slots;
    if (getBoolSetting(BoolSettingId::BakingGenerateNormal)->value)
        slots.insert(bakedNormalSlot());
    if (getBoolSetting(BoolSettingId::AoEnabled)->value)
        slots.insert(Occlusion);
    if (getBoolSetting(BoolSettingId::BakingGenerateDisplacement)->value)
        slots.insert(Displacement);
    return slots;
}

} // namespace tsnx
