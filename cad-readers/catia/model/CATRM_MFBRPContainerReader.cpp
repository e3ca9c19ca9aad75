/*
 * Turns the bytes of a B-rep graph container into scope and object records appended to the model's
 * graph. Reading takes two passes: the first parses the records and keeps their references as raw
 * ids in temporary maps, the second turns those ids into pointers once all records exist, since a
 * scope may name one that comes later. References that match nothing become null pointers rather
 * than errors. A malformed container raises an error that the entry point catches, cutting the
 * graph back to its earlier sizes.
 */
#include "model/CATRM_MFBRPContainerReader.h"

#include <unordered_map>

#include "base/CATBase_ByteReader.h"
#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view theWhat = "B-rep graph";

struct ScopeEntry
{
    // Points into the graph's own storage, so that storage must not move its elements while more
    // are appended.
    CATBase_BrpScope* record = nullptr;
    // Stays 0 when the record carries no feature reference, and is then looked up as tag 0 like
    // any other.
    std::int32_t featureTag = 0;
    std::vector<std::int32_t> objectIds;
    std::vector<std::uint32_t> bodyIds;
    std::vector<std::int32_t> subScopeIds;
};

struct ObjectEntry
{
    CATBase_BrpObject* record = nullptr;
    std::int32_t scopeId = 0;
    std::vector<std::int32_t> linkedIds;
    std::vector<std::uint32_t> faceIds;
};

// Checks the count against the bytes left before allocating, so a corrupt count cannot ask for a
// huge vector. With 11 bytes left, 11 / 4 gives 2, and a count of 3 is rejected.
std::vector<std::int32_t> Ids(CATBase_ByteReader& data, std::size_t count)
{
    if (count > data.Remaining() / 4) {
        data.Invalid(theWhat, "id count " + std::to_string(count) + " exceeds its bytes");
    }
    std::vector<std::int32_t> ids(count);
    for (auto& id : ids) {
        id = static_cast<std::int32_t>(data.LE32(theWhat));
    }
    return ids;
}

// Reads entries of a 16-bit kind, followed by a 32-bit id only when the kind is 4; other kinds
// take just two bytes and add nothing. Kinds 4, 2, 4 thus take 6 + 2 + 6 bytes and give two ids.
std::vector<std::uint32_t> TypedIds(CATBase_ByteReader& data)
{
    const std::uint16_t count = data.LE16(theWhat);
    if (count > data.Remaining() / 2) {
        data.Invalid(theWhat, "typed id count " + std::to_string(count) + " exceeds its bytes");
    }
    std::vector<std::uint32_t> ids;
    ids.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        if (data.LE16(theWhat) == 4) {
            ids.push_back(data.LE32(theWhat));
        }
    }
    return ids;
}

void Read(CATBase_ByteReader& data, CATBase_PartModel& model, std::uint8_t version)
{
    CATBase_BrpGraph& graph = model.brpGraph;
    // Version 16 moved the scope count four bytes on.
    data.Skip(version >= 16 ? 10 : 6, theWhat);
    // The version byte is already consumed, so the count starts at offset 7 of the container, or
    // at offset 11 in version 16.
    const std::uint32_t scopeCount = data.LE32(theWhat);
    // The least a scope record takes.
    constexpr std::size_t smallestScope = 2 + 4 + 13 + 2 + 1 + 4 + 2 + 2 + 2;
    // The terms add up to 32 bytes, leaving out the optional feature tag and the four bytes that
    // versions from 13 add. With 100 bytes left, 100 / 32 allows three scopes at most.
    if (scopeCount > data.Remaining() / smallestScope) {
        data.Invalid(theWhat, "scope count " + std::to_string(scopeCount) + " exceeds its bytes");
    }
    std::unordered_map<std::int32_t, ScopeEntry> scopes;
    scopes.reserve(scopeCount);
    for (std::uint32_t i = 0; i < scopeCount; ++i) {
        ScopeEntry entry;
        data.Skip(2, theWhat);
        const auto id = static_cast<std::int32_t>(data.LE32(theWhat));
        data.Skip(13, theWhat);
        if (data.LE16(theWhat) == 4) {
            entry.featureTag = static_cast<std::int32_t>(data.LE32(theWhat));
        }
        data.Skip(1, theWhat);
        entry.objectIds = Ids(data, data.LE32(theWhat));
        const std::uint16_t skipped = data.LE16(theWhat);
        data.Skip(std::size_t(skipped) * 4, theWhat);
        entry.bodyIds = TypedIds(data);
        entry.subScopeIds = Ids(data, data.LE16(theWhat));
        if (version >= 13) {
            data.Skip(4, theWhat);
        }
        graph.scopes.emplace_back();
        entry.record = &graph.scopes.back();
        // emplace keeps the first scope of an id. A later one with the same id keeps its place in
        // the graph but is never filled, as its entry is discarded.
        scopes.emplace(id, std::move(entry));
    }
    const std::uint32_t objectCount = data.LE32(theWhat);
    // These are the fixed parts of an object in versions 12 to 14, 27 bytes; versions 15 and 16
    // take one more.
    constexpr std::size_t smallestObject = 2 + 4 + 4 + 4 + 2 + 1 + 2 + 2 + 1 + 2 + 2 + 1;
    if (objectCount > data.Remaining() / smallestObject) {
        data.Invalid(theWhat, "object count " + std::to_string(objectCount) + " exceeds its bytes");
    }
    std::unordered_map<std::int32_t, ObjectEntry> objects;
    objects.reserve(objectCount);
    for (std::uint32_t i = 0; i < objectCount; ++i) {
        ObjectEntry entry;
        data.Skip(2, theWhat);
        const auto id = static_cast<std::int32_t>(data.LE32(theWhat));
        data.Skip(4, theWhat);
        entry.scopeId = static_cast<std::int32_t>(data.LE32(theWhat));
        entry.linkedIds = Ids(data, data.LE16(theWhat));
        data.Skip(1, theWhat);
        data.Skip(data.LE16(theWhat), theWhat);
        data.Skip(data.LE16(theWhat), theWhat);
        data.Skip(version >= 15 ? 2 : 1, theWhat);
        const std::uint16_t skipped = data.LE16(theWhat);
        data.Skip(std::size_t(skipped) * 4, theWhat);
        entry.faceIds = TypedIds(data);
        data.Skip(1, theWhat);
        graph.objects.emplace_back();
        entry.record = &graph.objects.back();
        objects.emplace(id, std::move(entry));
    }

    std::unordered_map<std::int32_t, const CATSchema_SpecObject*> features;
    features.reserve(model.partSpecObjects.size());
    for (const auto& object : model.partSpecObjects) {
        // Of several specification objects with one tag, the first is linked.
        features.emplace(object->tag, object.get());
    }
    const auto scopeOf = [&scopes](std::int32_t id) {
        const auto found = scopes.find(id);
        return found == scopes.end() ? nullptr : found->second.record;
    };
    const auto objectOf = [&objects](std::int32_t id) {
        const auto found = objects.find(id);
        return found == objects.end() ? nullptr : found->second.record;
    };
    for (auto& [id, entry] : scopes) {
        CATBase_BrpScope& scope = *entry.record;
        const auto feature = features.find(entry.featureTag);
        scope.feature = feature == features.end() ? nullptr : feature->second;
        scope.objects.reserve(entry.objectIds.size());
        for (std::int32_t objectId : entry.objectIds) {
            // A missing object leaves a null entry, so positions match the ids in the container.
            scope.objects.push_back(objectOf(objectId));
        }
        scope.subScopes.reserve(entry.subScopeIds.size());
        for (std::int32_t scopeId : entry.subScopeIds) {
            scope.subScopes.push_back(scopeOf(scopeId));
        }
        scope.bodies.reserve(entry.bodyIds.size());
        for (std::uint32_t bodyId : entry.bodyIds) {
            scope.bodies.push_back(model.Find(bodyId));
        }
    }
    for (auto& [id, entry] : objects) {
        CATBase_BrpObject& object = *entry.record;
        object.scope = scopeOf(entry.scopeId);
        object.linkedObjects.reserve(entry.linkedIds.size());
        for (std::int32_t objectId : entry.linkedIds) {
            object.linkedObjects.push_back(objectOf(objectId));
        }
        object.faces.reserve(entry.faceIds.size());
        for (std::uint32_t faceId : entry.faceIds) {
            object.faces.push_back(model.Find(faceId));
        }
    }
}

} // namespace

void CATRM_MFBRPContainerReader::ReadBrpGraph(std::span<const unsigned char> bytes, CATBase_PartModel& model)
{
    CATBase_ByteReader data(bytes);
    if (data.AtEnd()) {
        CATBase_Warn("B-rep graph container is empty; not read");
        return;
    }
    const std::uint8_t version = data.U8(theWhat);
    // Versions below 12 are passed over without a warning, unlike those above 16.
    if (version < 12) {
        return;
    }
    if (version > 16) {
        CATBase_Warn("B-rep graph of version " + std::to_string(version) + " not read");
        return;
    }
    // Records are only appended, so these sizes are enough to undo a read that fails midway.
    const std::size_t scopesBefore = model.brpGraph.scopes.size();
    const std::size_t objectsBefore = model.brpGraph.objects.size();
    try {
        Read(data, model, version);
    } catch (const CATRM_InvalidSource& error) {
        model.brpGraph.scopes.resize(scopesBefore);
        model.brpGraph.objects.resize(objectsBefore);
        CATBase_Warn(std::string("B-rep graph dropped: ") + error.what());
    }
}

} // namespace ferrox::internal
