#pragma once

#include <array>
#include <cstdint>

#include "cgr/CATCGRSchema_Entities.h"
#include "cgr/CATRM_CGRDriverContext.h"
#include "cgr/CATRM_UVRSource.h"
#include "cgr/CATRM_CGRRecords.h"

namespace ferrox::internal {

// Reads the records of one tessellation class: CreateEntity makes an entity
// of the class in its default state, Paste reads a record's body into one.
class CATRM_CGRBaseDriver
{
public:
    virtual ~CATRM_CGRBaseDriver() = default;
    virtual void Paste(CATRM_UVRSource& source, CATCGRSchema_Entity& entity,
                       CATRM_CGRDriverContext& context) const = 0;
    virtual CATCGRSchema_EntityHandle CreateEntity() const = 0;
};

// The driver of class T: Paste reads the record of T (the entity is always
// a T, or of a class whose record embeds T's).
template <class T>
class CATRM_CGREntityDriver : public CATRM_CGRBaseDriver
{
public:
    void Paste(CATRM_UVRSource& source, CATCGRSchema_Entity& entity, CATRM_CGRDriverContext& context) const override
    {
        CATRM_CGRRecords::Read(source, static_cast<T&>(entity), context);
    }
    CATCGRSchema_EntityHandle CreateEntity() const override { return CATCGRSchema_EntityHandle(new T()); }
};

// The drivers of the coded records by their code byte: built once per
// process on first use, read-only afterwards. A test may put its own table
// in place for the calling thread while a ScopedOverride lives.
class CATRM_CGRDriverTable
{
public:
    using Table = std::array<const CATRM_CGRBaseDriver*, 256>;

    static const CATRM_CGRBaseDriver* Find(std::uint8_t code);

    class ScopedOverride
    {
    public:
        explicit ScopedOverride(const Table& table);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        const Table* myPrevious;
    };
};

} // namespace ferrox::internal
