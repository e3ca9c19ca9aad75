/*
 * Runs the PMI parse in fixed phases over shared storage. The context first pairs drawing and part
 * objects; then all entities are created, and only then do the drivers fill them, queueing links
 * as tags in the context. The queued resolvers follow, and cycles are dropped last because the
 * lists are complete only then.
 */
#include "pmi/CATRM_PMIParser.h"

#include <exception>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include <boost/any.hpp>

#include "base/CATBase_Exception.h"
#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "pmi/CATRM_PMIDriver.h"
#include "pmi/CATRM_PMILinkCycles.h"
#include "pmi/CATRM_PMIParserContext.h"
#include "pmi/CATRM_PMIParserHelper.h"

namespace ferrox::internal {

namespace {

// One object with the entity made for it and the driver that will fill it, carried from creation
// to the paste phase.
struct WorkItem
{
    const CATSchema_SpecObject* object;
    // Held here too: an entity whose tag the storage already holds lives
    // only in this list (and in the views or captures).
    boost::intrusive_ptr<CATPMISchema_Entity> entity;
    const CATRM_PMIBaseDriver* driver;
};

// Runs one step; exceptions outside the reader's family (and memory
// exhaustion) become CATRM_InvalidSource with the given context.
template <class Step>
void Guarded(const std::string& what, Step&& step)
{
    try {
        step();
    } catch (const CATBase_Exception&) {
        // Rethrown as it is, so the reader's own exceptions keep their type and message.
        throw;
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception handler, which would otherwise catch it too.
        throw;
    } catch (const std::exception& error) {
        RaiseInvalidSource(what + ": " + error.what());
    }
}

void CreateEntities(const CATSchema_SpecObjectList& objects, const char* listTypeName, bool views,
                    CATRM_PMIStorage& storage, std::vector<WorkItem>& work)
{
    for (const auto& object : objects) {
        if (!object || object->typeName.empty()) {
            continue;
        }
        const CATRM_PMIBaseDriver* driver = CATRM_PMIDriverTable::Find(object->typeName);
        if (driver == nullptr) {
            continue;
        }
        boost::intrusive_ptr<CATPMISchema_Entity> entity = driver->CreateEntity();
        entity->Tag = object->tag;
        // emplace keeps the first entity of a tag. Drawing objects are handled before part
        // objects, so on a shared tag the drawing one stays registered.
        storage.entitiesByTag.emplace(object->tag, entity);
        if (object->typeName == listTypeName) {
            if (views) {
                if (auto view = boost::dynamic_pointer_cast<CATPMISchema_View>(entity)) {
                    storage.views.push_back(std::move(view));
                }
            } else if (auto capture = boost::dynamic_pointer_cast<CATPMISchema_Capture>(entity)) {
                storage.captures.push_back(std::move(capture));
            }
        }
        // The entity is moved away only here, after the storage has taken its references.
        work.push_back({object.get(), std::move(entity), driver});
    }
}

void ReadStandardName(const CATSchema_SpecObjectList& drawingObjects, CATRM_PMIStorage& storage)
{
    for (const auto& object : drawingObjects) {
        if (!object || object->typeName != "DrwStandard") {
            continue;
        }
        CATSchema_SharedString name;
        try {
            GetSharedTextAttribute(*object, "StandardName", name);
        } catch (const boost::bad_any_cast&) {
            RaiseInvalidSource("Attribute StandardName of DrwStandard object " + std::to_string(object->tag) +
                               " does not hold a text");
        }
        if (name) {
            storage.activeStandard = *name;
        }
        // Ends the search at the first "DrwStandard", even if it gave no name.
        return;
    }
}

} // namespace

void CATRM_PMIParser::Parse(CATBase_Model& model)
{
    CATRM_PMIStorage& storage = model.pmiStorage;
    CATRM_PMIParserContext context(model);
    Guarded("PMI pairing", [&] { context.Init(); });

    // Lives until Parse returns, which keeps alive the entities that the resolvers point to
    // without owning them.
    std::vector<WorkItem> work;
    CreateEntities(model.drawingSpecObjects, "View", true, storage, work);
    CreateEntities(model.partSpecObjects, "CATTPSCapture", false, storage, work);

    for (const WorkItem& item : work) {
        Guarded("PMI entity of " + item.object->typeName + " object " + std::to_string(item.object->tag),
                [&] { item.driver->Paste(*item.object, *item.entity, context); });
    }
    // Resolvers run in the order the drivers queued them.
    for (const auto& resolver : context.resolvers) {
        Guarded("PMI link resolution", [&] { resolver->Resolve(storage); });
    }
    CATRM_DropPMILinkCycles(storage);
    ReadStandardName(model.drawingSpecObjects, storage);
}

} // namespace ferrox::internal
