/*
 * Turns payload bytes into entities: a code byte selects a driver, which creates the entity and
 * reads its body. The source's cursor and the context are shared by the calls, so records must be
 * read in the order they are stored. A RecordScope around each body tracks the depth and, for a
 * numbered entity, its mark in beingRead. Primitive sets carry a kind byte instead of a code, and
 * their driver is fixed at compile time.
 */
#include "cgr/CATRM_UVRParser.h"

#include "cgr/CATRM_CGRDriver.h"
#include "cgr/CATRM_UVRDecoder.h"

namespace ferrox::internal {

namespace {

// The depth of one record's body and, for a saved record, its mark as
// being read; both undone however the body ends.
class RecordScope
{
public:
    RecordScope(CATRM_CGRDriverContext& context, bool saved) : myContext(context)
    {
        context.Enter();
        if (saved) {
            // Takes the last slot, so the entity must have been saved just before the scope
            // begins; DoPaste keeps that order.
            mySlot = context.beingRead.size() - 1;
            context.beingRead[mySlot] = true;
        }
    }
    ~RecordScope()
    {
        myContext.Leave();
        if (mySlot != npos && mySlot < myContext.beingRead.size()) {
            myContext.beingRead[mySlot] = false;
        }
    }
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    CATRM_CGRDriverContext& myContext;
    std::size_t mySlot = npos;
};

// The entity type follows from the kind byte, so no table lookup is made. The entity takes no
// saved position, and the scope counts its depth only.
template <class T>
CATCGRSchema_EntityHandle ReadUncoded(CATRM_UVRSource& source, CATRM_CGRDriverContext& context)
{
    static const CATRM_CGREntityDriver<T> driver;
    CATCGRSchema_EntityHandle entity = driver.CreateEntity();
    const RecordScope scope(context, false);
    driver.Paste(source, *entity, context);
    return entity;
}

} // namespace

void CATRM_UVRParser::DoPaste(CATRM_UVRSource& source, CATCGRSchema_EntityHandle& target,
                              CATRM_CGRDriverContext& context, const std::uint32_t* index)
{
    const std::uint8_t code = source.GetByte();
    const CATRM_CGRBaseDriver* driver = CATRM_CGRDriverTable::Find(code);
    if (driver == nullptr) {
        ++context.skippedCodes[code];
        return;
    }
    // The target is set before the body is read, so it keeps a partly filled entity if the body
    // throws. The local handle holds the entity even if the target is changed meanwhile.
    target = driver->CreateEntity();
    CATCGRSchema_EntityHandle entity = target;
    if (index != nullptr) {
        context.SaveIndexWithEntity(*index, entity);
    }
    const RecordScope scope(context, index != nullptr);
    driver->Paste(source, *entity, context);
}

void CATRM_UVRParser::Paste(CATRM_UVRSource& source, boost::intrusive_ptr<CATCGRSchema_Representation>& target,
                            CATRM_CGRDriverContext& context)
{
    boost::intrusive_ptr<CATCGRSchema_Representation> representation(new CATCGRSchema_Representation());
    DoPaste(source, representation->child, context, nullptr);
    target = std::move(representation);
}

void CATRM_UVRParser::ReadSharedEntity(CATRM_UVRSource& source, CATCGRSchema_EntityHandle& target,
                                       CATRM_CGRDriverContext& context)
{
    if (!source.GetBool()) {
        DoPaste(source, target, context, nullptr);
        return;
    }
    const std::uint32_t index = CATRM_UVRDecoder(source).DecodeUInt();
    // Stored as five 0xFF bytes, the marker and then the 32-bit value. The record that follows is
    // read without being saved under a position.
    if (index == 0xFFFFFFFFu) {
        DoPaste(source, target, context, nullptr);
        return;
    }
    if (context.PasteSavedEntity(index, target)) {
        return;
    }
    DoPaste(source, target, context, &index);
}

std::vector<CATCGRSchema_EntityHandle> CATRM_UVRPrimitiveSetParser::Parse(CATRM_UVRSource& source,
                                                                          CATRM_CGRDriverContext& context)
{
    // The count is one byte, so there are at most 255 entries, all null at first. An unknown kind
    // consumes only its own byte, and the next byte is taken as the next set's kind.
    std::vector<CATCGRSchema_EntityHandle> sets(source.GetByte());
    for (auto& set : sets) {
        const std::uint8_t kind = source.GetByte();
        if (kind == 1) {
            set = ReadUncoded<CATCGRSchema_SimplePrimitiveSet>(source, context);
        } else if (kind == 2) {
            set = ReadUncoded<CATCGRSchema_ExtendedPrimitiveSet>(source, context);
        }
    }
    return sets;
}

} // namespace ferrox::internal
