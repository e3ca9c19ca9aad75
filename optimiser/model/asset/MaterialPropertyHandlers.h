#pragma once
// Material property handlers: each turns one property of a material into a
// small id (equal values, exactly equal, give equal ids) so that grouping
// and flattening can compare materials property by property, and writes a
// group's property values into a fresh material. A handler's id tables live
// for one grouping or flattening run.
#include "material/Material.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace tsnx {

class IMaterialPropertyHandler {
public:
    using MaterialPtr = std::shared_ptr<Material>;

    virtual ~IMaterialPropertyHandler() = default;
    virtual std::size_t getId(const MaterialPtr& material) = 0;
    // Writes the value the id stands for; false when the material got nothing.
    virtual bool applyId(std::size_t id, const MaterialPtr& material) = 0;
    // Applies a key made by mapId.
    virtual bool applyKey(std::size_t key, const MaterialPtr& material) = 0;
    // The key an id contributes when merged materials are made.
    virtual std::size_t mapId(std::size_t id) = 0;
};

// The ordering of handler values. Numbers order by less-than with every NaN
// after all other numbers (and NaNs equal to each other), so that a NaN
// cannot break the ordering of the id tables.
template <typename T>
struct HandlerValueLess {
    bool operator()(const T& a, const T& b) const { return a < b; }
};

template <>
struct HandlerValueLess<double> {
    bool operator()(double a, double b) const { return a < b || (a == a && b != b); }
};

template <>
struct HandlerValueLess<std::tuple<double, double, double>> {
    bool operator()(const std::tuple<double, double, double>& a, const std::tuple<double, double, double>& b) const {
        const HandlerValueLess<double> less;
        if (less(std::get<0>(a), std::get<0>(b))) return true;
        if (less(std::get<0>(b), std::get<0>(a))) return false;
        if (less(std::get<1>(a), std::get<1>(b))) return true;
        if (less(std::get<1>(b), std::get<1>(a))) return false;
        return less(std::get<2>(a), std::get<2>(b));
    }
};

template <typename T>
class MaterialPropertyHandler : public IMaterialPropertyHandler {
public:
    virtual T getValue(const MaterialPtr& material) = 0;

    std::size_t getId(const MaterialPtr& material) override {
        T value = getValue(material);
        const auto found = valueToId.find(value);
        if (found != valueToId.end()) return found->second;
        const std::size_t id = nextId++;
        valueToId.emplace(value, id);
        idToValue.emplace(id, std::move(value));
        return id;
    }
    bool applyId(std::size_t, const MaterialPtr&) override { return false; }
    bool applyKey(std::size_t key, const MaterialPtr& material) override { return applyId(key, material); }
    std::size_t mapId(std::size_t id) override { return id; }

    std::map<std::size_t, T> idToValue;
    std::map<T, std::size_t, HandlerValueLess<T>> valueToId;
    std::size_t nextId = 0;

protected:
    // The value an id stands for, or null for an id never handed out.
    const T* valueOf(std::size_t id) const {
        const auto found = idToValue.find(id);
        return found == idToValue.end() ? nullptr : &found->second;
    }
};

class DoubleSidedHandler : public MaterialPropertyHandler<bool> {
public:
    bool getValue(const MaterialPtr& material) override;
    bool applyId(std::size_t id, const MaterialPtr& material) override;
};

class UnlitHandler : public MaterialPropertyHandler<bool> {
public:
    bool getValue(const MaterialPtr& material) override;
    bool applyId(std::size_t id, const MaterialPtr& material) override;
};

class AlphaMaskHandler : public MaterialPropertyHandler<double> {
public:
    double getValue(const MaterialPtr& material) override;
    bool applyId(std::size_t id, const MaterialPtr& material) override;
    double defaultValue = -1.0;
};

// Every request for a blended material gets an id of its own.
class AlphaBlendHandler : public MaterialPropertyHandler<std::int32_t> {
public:
    std::int32_t getValue(const MaterialPtr& material) override;
    bool applyId(std::size_t id, const MaterialPtr& material) override;
    bool applyKey(std::size_t key, const MaterialPtr& material) override;
    std::size_t mapId(std::size_t id) override;
    std::int32_t opaqueValue = -1;
    std::size_t opaqueKey = 0;
    std::size_t blendKey = 1;
    std::uint32_t blendCounter = 0;
};

// A first value number of one slot, defaultValue when none is stored.
class SlotValueHandler : public MaterialPropertyHandler<double> {
public:
    explicit SlotValueHandler(AttributeSlot slot) : slot_(slot) {}
    double getValue(const MaterialPtr& material) override;
    bool applyId(std::size_t id, const MaterialPtr& material) override;
    double defaultValue = -1.0;

private:
    AttributeSlot slot_;
};

class IORHandler : public SlotValueHandler {
public:
    IORHandler() : SlotValueHandler(Ior) {}
};

class AttenuationDistanceHandler : public SlotValueHandler {
public:
    AttenuationDistanceHandler() : SlotValueHandler(AttenuationDistance) {}
};

class AttenuationColorHandler : public MaterialPropertyHandler<std::tuple<double, double, double>> {
public:
    std::tuple<double, double, double> getValue(const MaterialPtr& material) override;
    bool applyId(std::size_t id, const MaterialPtr& material) override;
    std::tuple<double, double, double> defaultValue{-1.0, -1.0, -1.0};
};

class TransmissionHandler : public MaterialPropertyHandler<bool> {
public:
    bool getValue(const MaterialPtr& material) override;
    bool applyId(std::size_t id, const MaterialPtr& material) override;
};

// Material identity: distinct objects differ even with equal contents.
class SeparateMaterialHandler : public MaterialPropertyHandler<std::shared_ptr<Material>> {
public:
    std::shared_ptr<Material> getValue(const MaterialPtr& material) override { return material; }
    bool applyKey(std::size_t, const MaterialPtr&) override { return false; }
};

// Every request gets an id of its own; all map to key 0.
class SeparateMeshHandler : public MaterialPropertyHandler<std::int32_t> {
public:
    std::int32_t getValue(const MaterialPtr&) override { return std::int32_t(meshCounter++); }
    bool applyKey(std::size_t, const MaterialPtr&) override { return false; }
    std::size_t mapId(std::size_t) override { return 0; }
    std::uint32_t meshCounter = 0;
};

using MaterialPropertyHandlerList = std::vector<std::unique_ptr<IMaterialPropertyHandler>>;

MaterialPropertyHandlerList makeOpacityHandlers();
MaterialPropertyHandlerList makeMaterialHandlers();
MaterialPropertyHandlerList makeSeparateMeshHandlers();

} // namespace tsnx
