/*
 * Reads single properties out of materials and writes them back into others. A getValue result
 * passes through the base class's getId, which numbers distinct values; applyId later looks the
 * number up in the same handler's table and sets the property. Ids therefore mean something only
 * to the handler object that gave them out, and getId has to come first. Several handlers use -1
 * for a property that is not set, and their applyId then leaves the material untouched and returns
 * false. The factories at the end fix which handlers take part and in which order.
 */
#include "asset/MaterialPropertyHandlers.h"

namespace tsnx {

bool DoubleSidedHandler::getValue(const MaterialPtr& material) { return material->doubleSided; }

bool DoubleSidedHandler::applyId(std::size_t id, const MaterialPtr& material) {
    const bool* value = valueOf(id);
    if (!value) return false;
    material->doubleSided = *value;
    return true;
}

bool UnlitHandler::getValue(const MaterialPtr& material) { return material->unlit; }

bool UnlitHandler::applyId(std::size_t id, const MaterialPtr& material) {
    const bool* value = valueOf(id);
    if (!value) return false;
    material->unlit = *value;
    return true;
}

// All materials that are not masked share the default and so one id, whatever cutoff they store.
// AlphaBlendHandler likewise reacts only to its own mode, so for one material at most one of the
// two writes alphaMode.
double AlphaMaskHandler::getValue(const MaterialPtr& material) {
    return material->alphaMode == Material::Mask ? material->alphaCutoff : defaultValue;
}

bool AlphaMaskHandler::applyId(std::size_t id, const MaterialPtr& material) {
    const double* value = valueOf(id);
    if (!value || *value == defaultValue) return false;
    material->alphaCutoff = *value;
    material->alphaMode = Material::Mask;
    return true;
}

// Materials asked for in the order blended, opaque, blended give the values 0, -1, 1 and so the
// ids 0, 1, 2.
std::int32_t AlphaBlendHandler::getValue(const MaterialPtr& material) {
    if (material->alphaMode == Material::Blend) return std::int32_t(blendCounter++);
    return opaqueValue;
}

bool AlphaBlendHandler::applyId(std::size_t id, const MaterialPtr& material) {
    const std::int32_t* value = valueOf(id);
    if (!value || *value == opaqueValue) return false;
    material->alphaMode = Material::Blend;
    return true;
}

// Keys are not ids and must not go through applyId: if the second material asked for was the first
// opaque one, id 1 means opaque while key 1 means blended.
bool AlphaBlendHandler::applyKey(std::size_t key, const MaterialPtr& material) {
    if (key != blendKey) return false;
    material->alphaMode = Material::Blend;
    return true;
}

// Folds all the separate blended ids into one key, so ids 0, 1, 2 for blended, opaque, blended
// become keys 1, 0, 1.
std::size_t AlphaBlendHandler::mapId(std::size_t id) {
    const std::int32_t* value = valueOf(id);
    if (!value) return id;
    return *value == opaqueValue ? opaqueKey : blendKey;
}

double SlotValueHandler::getValue(const MaterialPtr& material) {
    const Material::Value* stored = material->findValue(slot_);
    return stored ? (*stored)[0] : defaultValue;
}

// Only the first component is part of the id, so the other three are written as 0.
bool SlotValueHandler::applyId(std::size_t id, const MaterialPtr& material) {
    const double* value = valueOf(id);
    if (!value || *value == defaultValue) return false;
    material->setValue(slot_, {*value, 0, 0, 0});
    return true;
}

std::tuple<double, double, double> AttenuationColorHandler::getValue(const MaterialPtr& material) {
    const Material::Value* stored = material->findValue(AttenuationColor);
    return stored ? std::tuple{(*stored)[0], (*stored)[1], (*stored)[2]} : defaultValue;
}

bool AttenuationColorHandler::applyId(std::size_t id, const MaterialPtr& material) {
    const auto* value = valueOf(id);
    if (!value) return false;
    const auto [r, g, b] = *value;
    const auto [dr, dg, db] = defaultValue;
    if (r == dr && g == dg && b == db) return false;
    material->setValue(AttenuationColor, {r, g, b, 0});
    return true;
}

bool TransmissionHandler::getValue(const MaterialPtr& material) { return material->hasTransmission(); }

bool TransmissionHandler::applyId(std::size_t id, const MaterialPtr& material) {
    const bool* value = valueOf(id);
    if (!value || !*value) return false;
    // The id records only yes or no, so a material without a stored factor gets full transmission,
    // and one that is already stored is kept.
    if (!material->findValue(Transmission)) material->setValue(Transmission, {1.0, 0, 0, 0});
    return true;
}

MaterialPropertyHandlerList makeOpacityHandlers() {
    MaterialPropertyHandlerList list;
    list.push_back(std::make_unique<DoubleSidedHandler>());
    list.push_back(std::make_unique<UnlitHandler>());
    list.push_back(std::make_unique<AlphaMaskHandler>());
    list.push_back(std::make_unique<AlphaBlendHandler>());
    list.push_back(std::make_unique<IORHandler>());
    list.push_back(std::make_unique<AttenuationDistanceHandler>());
    list.push_back(std::make_unique<AttenuationColorHandler>());
    list.push_back(std::make_unique<TransmissionHandler>());
    return list;
}

// Because the first handler compares material identity, two distinct material objects differ here
// even when all the other ids agree.
MaterialPropertyHandlerList makeMaterialHandlers() {
    MaterialPropertyHandlerList list;
    list.push_back(std::make_unique<SeparateMaterialHandler>());
    list.push_back(std::make_unique<AlphaBlendHandler>());
    list.push_back(std::make_unique<DoubleSidedHandler>());
    list.push_back(std::make_unique<UnlitHandler>());
    list.push_back(std::make_unique<AlphaMaskHandler>());
    list.push_back(std::make_unique<IORHandler>());
    list.push_back(std::make_unique<AttenuationDistanceHandler>());
    list.push_back(std::make_unique<AttenuationColorHandler>());
    list.push_back(std::make_unique<TransmissionHandler>());
    return list;
}

// The added handler gives a new id on every request, so no two requests agree in all their ids.
MaterialPropertyHandlerList makeSeparateMeshHandlers() {
    MaterialPropertyHandlerList list = makeOpacityHandlers();
    list.push_back(std::make_unique<SeparateMeshHandler>());
    return list;
}

} // namespace tsnx
