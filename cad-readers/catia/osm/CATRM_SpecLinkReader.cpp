/*
 * Turns the link bytes of a container into link objects whose targets are already looked up.
 * ReadLink chooses the form from the first byte without consuming it and passes external and
 * object links on to their own readers, which look at that byte again. External links can also go
 * through a cache, where later records name them by position, so the order of the caching reads
 * matters. The lookups use the hash indexes once these have entries, and scan the lists otherwise.
 */
#include "osm/CATRM_SpecLinkReader.h"

#include <cmath>
#include <string>

#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMSourceParser.h"
#include "schema/CATSchema_ObjectPool.h"

namespace ferrox::internal {

namespace {

// Byte 0 gives a base from which the other positions count. With base 3, the byte at 4 tells
// whether a number is present and bytes 11 to 14 hold it, low byte first, so 15 bytes are needed.
// An empty buffer gives 0.
std::int32_t LocalNumber(std::span<const std::uint8_t> buffer, std::size_t bufferOffset)
{
    if (buffer.empty()) {
        return 0;
    }
    const std::size_t base = buffer[0];
    if (base + 1 >= buffer.size()) {
        RaiseInvalidSource("External link buffer of " + std::to_string(buffer.size()) + " bytes too short at byte " +
                           std::to_string(bufferOffset));
    }
    // Tested before the longer size check, so a buffer without a number may end right after this
    // byte.
    if (buffer[base + 1] == 0) {
        return 0;
    }
    if (base + 12 > buffer.size()) {
        RaiseInvalidSource("External link buffer of " + std::to_string(buffer.size()) + " bytes too short at byte " +
                           std::to_string(bufferOffset));
    }
    const std::uint32_t word = static_cast<std::uint32_t>(buffer[base + 8]) |
                               static_cast<std::uint32_t>(buffer[base + 9]) << 8 |
                               static_cast<std::uint32_t>(buffer[base + 10]) << 16 |
                               static_cast<std::uint32_t>(buffer[base + 11]) << 24;
    return static_cast<std::int32_t>(word);
}

} // namespace

std::shared_ptr<CATSchema_SpecLink> CATRM_SpecLinkReader::ReadLink(ferrox::Base_ByteView& view) const
{
    const CATRM_OSMSourceParser parser(&view, myOrigin);
    parser.Need(1);
    const unsigned char first = *view.cursor;
    if (first == 0x7F) {
        ++view.cursor;
        int ignored = 0;
        parser.Decode(ignored);
        // The two counted integer lists have to be decoded although nothing is kept, since the
        // next read starts where they end.
        for (int group = 0; group < 2; ++group) {
            const std::size_t countOffset = parser.Offset();
            const int count = parser.DecodePositiveI32();
            if (count < 0) {
                RaiseInvalidSource("Negative count in specification container at byte " +
                                   std::to_string(countOffset));
            }
            parser.Need(static_cast<std::size_t>(count)); // each integer takes at least one byte
            for (int i = 0; i < count; ++i) {
                parser.Decode(ignored);
            }
        }
        return {};
    }
    // Only the form with the buffer first is recognised here; a link that starts with its number
    // would be taken for an object link.
    if (first == 0xE5) {
        return ReadExternalLink(view);
    }
    return ReadObjectLink(view);
}

std::shared_ptr<CATSchema_SpecExternalLink> CATRM_SpecLinkReader::ReadExternalLink(ferrox::Base_ByteView& view) const
{
    const CATRM_OSMSourceParser parser(&view, myOrigin);
    parser.Need(1);
    if (*view.cursor == 0xFE) {
        ++view.cursor;
        return {};
    }
    int linkNumber = 0;
    std::size_t bufferOffset = 0;
    std::span<const std::uint8_t> buffer;
    // 0xE5 is not consumed, as it belongs to the buffer that ParseByteBufferView reads. Both
    // branches note the offset just before the buffer, so that errors point at it.
    if (*view.cursor == 0xE5) {
        bufferOffset = parser.Offset();
        buffer = parser.ParseByteBufferView();
        linkNumber = parser.DecodePositiveI32();
    } else {
        linkNumber = parser.DecodePositiveI32();
        bufferOffset = parser.Offset();
        buffer = parser.ParseByteBufferView();
    }
    auto link =
        std::allocate_shared<CATSchema_SpecExternalLink>(CATSchema_PoolAllocator<CATSchema_SpecExternalLink>());
    link->linkNumber = linkNumber;
    // The buffer is decoded only for link number 0; for other numbers its content is passed over
    // and localNumber keeps its initial value.
    if (linkNumber == 0) {
        link->localNumber = LocalNumber(buffer, bufferOffset);
    }
    link->symbolProperty = FindSymbolProperty(linkNumber);
    return link;
}

std::shared_ptr<CATSchema_SpecObjectLink> CATRM_SpecLinkReader::ReadObjectLink(ferrox::Base_ByteView& view) const
{
    const CATRM_OSMSourceParser parser(&view, myOrigin);
    parser.Need(1);
    if (*view.cursor == 0xFE) {
        ++view.cursor;
        return {};
    }
    // The tag is consumed before the lookup, so an unknown tag still leaves the view behind the
    // link. Only objects that are in the list at this moment can be found.
    CATSchema_SpecObject* object = FindSpecObject(parser.DecodePositiveI32());
    if (object == nullptr) {
        return {};
    }
    auto link = std::allocate_shared<CATSchema_SpecObjectLink>(CATSchema_PoolAllocator<CATSchema_SpecObjectLink>());
    link->object = object;
    return link;
}

std::shared_ptr<CATSchema_SpecExternalLink> CATRM_SpecLinkReader::ReadExternalLinkToCache(ferrox::Base_ByteView& view)
{
    auto link = ReadExternalLink(view);
    // An absent link takes a position too; without it, the indices of all later entries would be
    // off by one.
    myCache.push_back(link);
    return link;
}

std::shared_ptr<CATSchema_SpecExternalLink>
CATRM_SpecLinkReader::ReadExternalLinkFromCache(ferrox::Base_ByteView& view) const
{
    int index = 0;
    CATRM_OSMSourceParser(&view, myOrigin).Decode(index);
    if (index < 1 || static_cast<std::size_t>(index) > myCache.size()) {
        return {};
    }
    // Every read of the same index shares one link object, so a change made through one holder
    // shows in the others.
    return myCache[static_cast<std::size_t>(index) - 1];
}

const CATSchema_SymbolProperty* CATRM_SpecLinkReader::FindSymbolProperty(std::int32_t linkNumber) const
{
    // An empty index means that it was not built or had nothing to hold, and the scan then gives
    // the answer. Once it has entries it alone decides, so a property added afterwards is not
    // found until EnableFastLookup runs again.
    if (!mySymbolIndex.empty()) {
        const auto found = mySymbolIndex.find(linkNumber);
        return found != mySymbolIndex.end() ? found->second : nullptr;
    }
    const CATSchema_DocumentProperty* document = myModel != nullptr ? myModel->DocumentProperty() : nullptr;
    if (document == nullptr) {
        return nullptr;
    }
    for (const auto& property : document->symbolProperties) {
        if (property->linkNumber == linkNumber) {
            return property.get();
        }
    }
    return nullptr;
}

CATSchema_SpecObject* CATRM_SpecLinkReader::FindSpecObject(std::int32_t tag) const
{
    if (!myObjectIndex.empty()) {
        const auto found = myObjectIndex.find(tag);
        return found != myObjectIndex.end() ? found->second : nullptr;
    }
    for (const auto& object : myObjects) {
        if (object->tag == tag) {
            return object.get();
        }
    }
    return nullptr;
}

// Belongs after the lists are filled, since the indexes are snapshots. A repeated call adds new
// numbers and tags but leaves existing entries as they are.
void CATRM_SpecLinkReader::EnableFastLookup()
{
    const CATSchema_DocumentProperty* document = myModel != nullptr ? myModel->DocumentProperty() : nullptr;
    if (document != nullptr) {
        mySymbolIndex.reserve(document->symbolProperties.size());
        for (const auto& property : document->symbolProperties) {
            mySymbolIndex.emplace(property->linkNumber, property.get()); // the first of a number wins
        }
    }
    myObjectIndex.reserve(myObjects.size());
    for (const auto& object : myObjects) {
        // As in the scan, the earlier of two objects with the same tag is the one found.
        myObjectIndex.emplace(object->tag, object.get());
    }
}

} // namespace ferrox::internal
