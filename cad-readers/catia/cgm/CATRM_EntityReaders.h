#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/CATBase_ByteReader.h"
#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_CGMHeaderObjects.h"
#include "cgm/CATRM_CGMSourceParser.h"
#include "cgm/CATRM_Driver.h"
#include "cgm/CATRM_RecordDrivers.h"
#include "schema/CATSchema_Entity.h"

namespace ferrox::internal {

// Owns one object's record: reads its linked ids first, then decodes the rest
// into its entity through the record driver of the entity's class.
class CATRM_BaseEntityReader
{
public:
    // The count of a reader whose objects always store their count.
    static constexpr std::uint64_t Counted = std::numeric_limits<std::uint64_t>::max();

    CATRM_BaseEntityReader(std::uint64_t id, CATBase_ByteReader payload,
                           std::shared_ptr<CATRM_CGMParserContext> context, CATSchema_EntityHandle entity)
        : myId(id), myPayload(payload), myContext(std::move(context)), myEntity(std::move(entity))
    {
    }
    virtual ~CATRM_BaseEntityReader() = default;

    virtual std::vector<std::uint64_t> ReadLinkedIDs() = 0;
    // The same into a list the caller reuses, so that a stream's objects
    // need no list each.
    virtual void ReadLinkedIDs(std::vector<std::uint64_t>& ids) = 0;
    virtual void Paste() = 0;

    // n ids, or a stored count of them (always when n is Counted, and while
    // the stream stores fixed counts too); ids relative to the own id when
    // the stream says so. Every id must fit the record.
    std::vector<std::uint64_t> DoReadLinkedIDs(std::uint64_t n);
    void DoReadLinkedIDs(std::uint64_t n, std::vector<std::uint64_t>& ids);

    std::uint64_t Id() const { return myId; }
    const CATSchema_EntityHandle& Entity() const { return myEntity; }
    // Flags the entity as undecoded and warns "CATIA V5: record of <class>
    // id <id> could not be decoded: <text>"; the stream goes on.
    void MarkUndecoded(const CATRM_InvalidSource& error);
    CATBase_ByteReader& Payload() { return myPayload; }

protected:
    std::uint64_t myId;
    CATBase_ByteReader myPayload;
    std::shared_ptr<CATRM_CGMParserContext> myContext;
    CATSchema_EntityHandle myEntity;
};

template <class T, std::uint64_t N>
class CATRM_EntityReader : public CATRM_BaseEntityReader
{
public:
    using CATRM_BaseEntityReader::CATRM_BaseEntityReader;

    std::vector<std::uint64_t> ReadLinkedIDs() override { return DoReadLinkedIDs(N); }
    void ReadLinkedIDs(std::vector<std::uint64_t>& ids) override { DoReadLinkedIDs(N, ids); }
    // A record that cannot be decoded leaves its entity undecoded; the
    // error stays with this record.
    void Paste() override
    {
        CATRM_CGMSourceParser parser(myPayload, myContext);
        try {
            CATRM_Driver<T>().Paste(parser, static_cast<T&>(*myEntity));
        } catch (const CATRM_InvalidSource& error) {
            MarkUndecoded(error);
        }
    }
};

// The readers of one stream, made in blocks of slots: a stream's tens of
// thousands of readers take a few allocations instead of one each. Every
// reader class has the base's members only, so one slot fits any. The pool
// destroys its readers with it.
class CATRM_EntityReaderPool
{
public:
    CATRM_EntityReaderPool() = default;
    CATRM_EntityReaderPool(const CATRM_EntityReaderPool&) = delete;
    CATRM_EntityReaderPool& operator=(const CATRM_EntityReaderPool&) = delete;
    ~CATRM_EntityReaderPool();

    template <class Reader, class... Arguments>
    Reader* Make(Arguments&&... arguments)
    {
        static_assert(sizeof(Reader) <= sizeof(Slot) && alignof(Reader) <= alignof(Slot));
        if (myUsed == theBlockSize || myBlocks.empty()) {
            myBlocks.push_back(std::make_unique_for_overwrite<Slot[]>(theBlockSize));
            myUsed = 0;
        }
        // Room in the list first, so that every reader made is recorded.
        if (myReaders.size() == myReaders.capacity()) {
            myReaders.reserve(2 * myReaders.size() + 64);
        }
        Reader* reader = new (&myBlocks.back()[myUsed]) Reader(std::forward<Arguments>(arguments)...);
        ++myUsed;
        myReaders.push_back(reader);
        return reader;
    }

private:
    struct alignas(CATRM_BaseEntityReader) Slot
    {
        unsigned char bytes[sizeof(CATRM_BaseEntityReader)];
    };
    static constexpr std::size_t theBlockSize = 4096;

    std::vector<std::unique_ptr<Slot[]>> myBlocks;
    // Slots taken in the last block.
    std::size_t myUsed = 0;
    std::vector<CATRM_BaseEntityReader*> myReaders;
};

class CATRM_EntityReaderFactory
{
public:
    // The reader of the header's type, over a copy of the record's cursor;
    // null for a type without a reader (nothing read, nothing raised).
    static std::unique_ptr<CATRM_BaseEntityReader> Create(const CATRM_CGMObjectHeader& header,
                                                          const CATBase_ByteReader& payload,
                                                          const std::shared_ptr<CATRM_CGMParserContext>& context);
    // The same reader made in the pool, which owns it.
    static CATRM_BaseEntityReader* Create(const CATRM_CGMObjectHeader& header, const CATBase_ByteReader& payload,
                                          const std::shared_ptr<CATRM_CGMParserContext>& context,
                                          CATRM_EntityReaderPool& pool);
};

} // namespace ferrox::internal
