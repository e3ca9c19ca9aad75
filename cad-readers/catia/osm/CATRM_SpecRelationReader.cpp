/*
 * Attaches the links of one relation record to an object that already exists. Read decides whether
 * an indexed record may be passed over, then runs the header and one of two attribute layouts,
 * picked by the object's dynamic type. The helpers move one shared cursor, so a field must be
 * consumed in stream order even when its value is discarded. Attributes are matched by name, which
 * means the object must hold its attributes before this runs.
 */
#include "osm/CATRM_SpecRelationReader.h"

#include <string>

#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMReadHelpers.h"
#include "osm/CATRM_OSMSpecWhiteList.h"

namespace ferrox::internal {

namespace {

// Gives null for a null name, an unknown name, or a first match of another type; the search does
// not go on to a later attribute of the same name.
template <class Attribute>
Attribute* FindAttribute(CATSchema_SpecObject& object, const CATRM_OSMSharedString& name)
{
    if (!name) {
        return nullptr;
    }
    for (auto& attribute : object.attributes) {
        if (attribute->name == *name) {
            return dynamic_cast<Attribute*>(attribute.get());
        }
    }
    return nullptr;
}

// The flags byte tells which fields follow, and their order is fixed per version range. With
// version 36 and flags 5, an optional string comes first, then a selector byte, then the link for
// relation1.
void ReadHeader(const CATRM_OSMReads& in, CATSchema_SpecObject& object)
{
    auto& links = in.context.linkReader;
    const int version = in.context.version;
    const unsigned char flags = in.Byte();
    if (version < 29) {
        if (flags < 16) {
            links.ReadLink(in.view);
            links.ReadLink(in.view);
            in.OptionalString();
            if ((flags & 4) != 0) {
                in.Take(0xFE);
            }
        } else {
            // Flags of 16 and up name their fields one by one: 0x15 reads relation1, then
            // relation2, and then the closing link that both old layouts share.
            if ((flags & 1) != 0) {
                object.relation1 = links.ReadLink(in.view);
            }
            if ((flags & 2) != 0) {
                in.Int();
            }
            if ((flags & 4) != 0) {
                object.relation2 = links.ReadLink(in.view);
            }
            if ((flags & 8) != 0) {
                in.Int();
            }
        }
        links.ReadLink(in.view);
        return;
    }
    if ((flags & 1) != 0) {
        in.OptionalString();
    } else if (version <= 34) {
        links.ReadLink(in.view);
    }
    // Up to version 34 the integer of bit 2 exists only together with the string of bit 1. Flags 2
    // thus reads just a link at version 30, but the integer at version 35.
    if ((flags & 2) != 0 && !(version <= 34 && (flags & 1) == 0)) {
        in.Int();
    }
    if ((flags & 4) != 0) {
        // The version test must come first, since the selector byte is consumed by the check
        // itself.
        if (version >= 35 && in.Byte() == 1) {
            object.relation1 = links.ReadExternalLinkFromCache(in.view);
        } else {
            object.relation1 = links.ReadLink(in.view);
        }
    }
    if ((flags & 0x20) != 0) {
        in.OptionalString();
        in.Int();
    }
    if ((flags & 8) != 0) {
        in.Int();
    }
    if ((flags & 0x10) != 0) {
        object.relation2 = links.ReadLink(in.view);
    }
    if ((flags & 0x40) != 0) {
        links.ReadLink(in.view);
    }
}

// Null links are left out, so the list may be shorter than its count and an index is no stream
// position.
CATSchema_SpecLinkList LinkList(const CATRM_OSMReads& in)
{
    const int count = in.Count();
    CATSchema_SpecLinkList list;
    for (int i = 0; i < count; ++i) {
        if (auto link = in.context.linkReader.ReadLink(in.view)) {
            list.push_back(std::move(link));
        }
    }
    return list;
}

void ReadEarlyAttributes(const CATRM_OSMReads& in, CATSchema_SpecObject& object)
{
    const int count = in.Count();
    for (int i = 0; i < count; ++i) {
        auto* attribute = FindAttribute<CATSchema_SpecAttributeEarly>(object, in.OptionalString());
        in.OptionalString();
        // Both lists are read before the attribute is tested, which keeps the cursor right for an
        // unknown name.
        auto links = LinkList(in);
        auto links2 = LinkList(in);
        in.Skip(1);
        if (attribute != nullptr) {
            attribute->links = std::move(links);
            attribute->links2 = std::move(links2);
        }
    }
}

void ReadAttributes(const CATRM_OSMReads& in, CATSchema_SpecObject& object)
{
    auto& links = in.context.linkReader;
    const bool indexed = in.context.IsIndexed();
    if (indexed) {
        in.Skip(6);
    }
    while (!in.Take(0xFE)) {
        const CATRM_OSMSharedString name = in.String();
        auto* attribute = FindAttribute<CATSchema_SpecAttribute>(object, name);
        CATSchema_SpecLinkList dropped;
        CATSchema_SpecLinkList& target = attribute != nullptr ? attribute->links : dropped;
        if (in.Take(0xFD)) {
            if (auto link = links.ReadLink(in.view)) {
                target.push_back(std::move(link));
            }
            in.OptionalString();
        } else if (attribute != nullptr && (attribute->typeCode.flags & 0x20) != 0) {
            // Dereferencing the name is fine here: an attribute was found, and FindAttribute finds
            // none for a null name.
            const bool selected = *name == "paramin" || *name == "paramout";
            const int count = in.Count();
            if (count > 0) {
                in.Int();
            }
            CATSchema_SpecLinkList list;
            for (int i = 0; i < count; ++i) {
                // An absent element is this one byte; no selector, link or integer follows it.
                if (in.Take(0xFE)) {
                    continue;
                }
                bool withInteger = indexed;
                // In these two attributes a selector byte precedes each link. A 7 puts an integer
                // before the link, and it replaces the one that indexed containers carry after it.
                if (selected && in.Byte() == 7) {
                    in.Int();
                    withInteger = false;
                }
                auto link = links.ReadLink(in.view);
                if (withInteger) {
                    in.Int();
                }
                if (link) {
                    list.push_back(std::move(link));
                }
            }
            // A list replaces the attribute's links, whereas the single-link forms append to them.
            target = std::move(list);
        } else if (auto link = links.ReadLink(in.view)) {
            target.push_back(std::move(link));
        }
    }
}

} // namespace

void CATRM_SpecRelationReader::Read(ferrox::Base_ByteView& view, CATRM_OSMReadersContext& context,
                                    CATSchema_SpecObject& object)
{
    const CATRM_OSMReads in(&view, context);
    const bool skip = context.useWhiteList && CATRM_OSMSpecWhiteList::IsToSkip(object);
    if (context.IsIndexed()) {
        // The length counts from the record's first byte, so the start is kept before the two
        // skipped bytes and the length field: a length of 40 moves the cursor to start + 40.
        const std::uint8_t* start = view.cursor;
        const std::size_t startOffset = in.Offset();
        in.Skip(2);
        const std::uint32_t length = in.LE32();
        if (skip && dynamic_cast<const CATBase_ProductModel*>(context.model) == nullptr) {
            // Checked before the pointer is moved, so the cursor cannot pass the view's end.
            if (length > static_cast<std::size_t>(view.end - start)) {
                RaiseRecordLength(length, startOffset);
            }
            view.cursor = start + length;
            return;
        }
    }
    ReadHeader(in, object);
    if (dynamic_cast<const CATSchema_SpecEarly*>(&object) != nullptr) {
        ReadEarlyAttributes(in, object);
    } else {
        ReadAttributes(in, object);
    }
}

} // namespace ferrox::internal
