#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "schema/CATSchema_Entities.h"
#include "testsupport/CATTest_CGMWriter.h"
#include "testsupport/CATTest_CgmRecordWriter.h"

namespace ferrox::internal::test {

// Geometry-stream fixtures from entities described in memory: each entity
// added links to entities added before it (ids from 1 in the order of
// adding), and is written as its record by the record writer. The fixture
// can be written as a whole stream, or decoded record by record through the
// entity readers and linked by id (the test linker), without the stream.
class CgmBRepBuilder
{
public:
    CgmRecordWriter writer;

    template <class T>
    T& Add(const std::vector<std::uint64_t>& links = {})
    {
        boost::intrusive_ptr<T> entity(new T());
        AddEntity(entity, links);
        return *entity;
    }
    void AddEntity(const CATSchema_EntityHandle& entity, const std::vector<std::uint64_t>& links);
    std::uint64_t LastId() const { return myEntities.size(); }
    const CATSchema_Entity& Source(std::uint64_t id) const { return *myEntities.at(id - 1); }
    // For fixtures that spoil one entity of a written shape.
    CATSchema_Entity& Edit(std::uint64_t id) { return *myEntities.at(id - 1); }
    const std::vector<std::uint64_t>& LinkIds(std::uint64_t id) const { return myLinks.at(id - 1); }
    // For fixtures that put another entity in an id's place, keeping its
    // links and the links to it.
    void Replace(std::uint64_t id, const CATSchema_EntityHandle& entity)
    {
        CATSchema_Entity* old = myEntities.at(id - 1).get();
        entity->SetId(id);
        for (std::uint64_t link : myLinks.at(id - 1)) {
            entity->LinkedEntities().push_back(myEntities.at(link - 1).get());
        }
        for (const auto& other : myEntities) {
            for (CATSchema_Entity*& linked : other->LinkedEntities()) {
                if (linked == old) {
                    linked = entity.get();
                }
            }
        }
        myEntities.at(id - 1) = entity;
    }

    // The stream of every entity, with the writer's version and flags.
    CATTest_CGMWriter Stream() const;

    // The records decoded by the entity readers of the stream's context, in
    // the order of adding, each linked to the decoded entities it names.
    // cutLast shortens the record of one id by that many bytes.
    std::map<std::uint64_t, CATSchema_EntityHandle> Decode(std::uint64_t cutId = 0, std::size_t cutBytes = 0) const;

    // The stream's type code of an entity's class; 0 for none.
    static std::int16_t TypeCode(const CATSchema_Entity& entity);

private:
    std::vector<CATSchema_EntityHandle> myEntities;
    std::vector<std::vector<std::uint64_t>> myLinks;
};

} // namespace ferrox::internal::test
