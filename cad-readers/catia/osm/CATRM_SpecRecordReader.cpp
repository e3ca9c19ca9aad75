/*
 * Reads one record of a container into an object and appends it to the object list. The kind byte
 * picks the path: plain and literal records share a header, an owner link and an attribute list,
 * while early records have a layout of their own. The format is positional, so calls whose results
 * are dropped still matter: they move the shared view to the next field. The container's version
 * decides which fields exist, and the links and strings read here go through readers held in the
 * shared context, so records depend on those read before them.
 */
#include "osm/CATRM_SpecRecordReader.h"

#include "osm/CATRM_AnyValueReader.h"
#include "osm/CATRM_OSMReadHelpers.h"
#include "osm/CATRM_OSMSpecWhiteList.h"

namespace ferrox::internal {

namespace {

// Values of a record's first byte. Any other value yields no object, though the trailer is still
// read.
constexpr unsigned char PlainKind = 0;
constexpr unsigned char LiteralKind = 2;
constexpr unsigned char EarlyKind = 3;

// An optional list: a count, then elements that are 0xFE (nothing) or a
// value read by `read`.
template <class T, class Read>
std::vector<T> OptionalList(const CATRM_OSMReads& in, Read read)
{
    // The count includes absent elements, so the list can come out shorter: three elements with
    // one 0xFE give two values, and their original positions are lost.
    const int count = in.Count();
    std::vector<T> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!in.Take(0xFE)) {
            list.push_back(read());
        }
    }
    return list;
}

std::vector<int> OptionalIntList(const CATRM_OSMReads& in)
{
    return OptionalList<int>(in, [&in] { return in.Int(); });
}

} // namespace

CATRM_SpecRecordReader::Result CATRM_SpecRecordReader::ReadSpecRecord()
{
    const CATRM_OSMReads in(myView, myContext);
    // Cleared first and set as soon as a header yields the tag, so after a failure it never holds
    // the tag of an earlier record.
    myTag.reset();
    Result result;
    result.kind = in.Byte();
    std::unique_ptr<CATSchema_SpecObject> object;
    if (result.kind == PlainKind || result.kind == LiteralKind) {
        CATSchema_SpecLiteral* literal = nullptr;
        // The thread's pool is looked up once for the object and its
        // attributes. Default-initialised: every member has its own start
        // value, so the block is not cleared first.
        auto& pool = CATSchema_ObjectPool::ThisThread();
        if (result.kind == LiteralKind) {
            literal = CATSchema_NewPooled<CATSchema_SpecLiteral>(pool);
            // The unique pointer owns the block; `literal` is a second, typed pointer to it for
            // the fields that follow the attributes.
            object.reset(literal);
        } else {
            object.reset(CATSchema_NewPooled<CATSchema_SpecObject>(pool));
        }
        in.BlockHeader();
        ReadObjectHeader(*object);
        ReadOwnerLink(*object);
        ReadAttributeList(*object, pool);
        if (literal != nullptr) {
            in.Int();
            const int type = in.parser.DecodePositiveI32();
            in.Int();
            CATRM_OSMReads::SetOptionalText(literal->literalName, in.OptionalStringText());
            CATSchema_TypeCode code;
            // Only the low byte is kept: 0x0105 becomes type 5. The code must be set before
            // ReadOSM, which is given it to read the value.
            code.type = static_cast<unsigned char>(type & 0xFF);
            literal->value = CATRM_AnyValueReader(myView, myContext).ReadOSM(code);
        }
    } else if (result.kind == EarlyKind) {
        object = ReadEarly(result.bodySkipped);
    }
    // After a skipped body the view still stands inside the record, where the trailer's bytes
    // cannot be expected.
    if (!result.bodySkipped) {
        ReadTrailer();
    }
    if (object) {
        // The plain pointer is taken before the move empties `object`; from then on the list is
        // the owner. Appending comes last, so a record that fails midway is not added to the list.
        result.object = object.get();
        myObjects.push_back(std::move(object));
    }
    return result;
}

void CATRM_SpecRecordReader::ReadTrailer()
{
    if (myContext.version >= 35) {
        CATRM_OSMReads(myView, myContext).DropMarkedBuffer();
    }
}

// Up to version 30 the old layout is followed by an integer that, when not zero, announces an
// optional string; the new layout has no such tail.
void CATRM_SpecRecordReader::ReadObjectHeader(CATSchema_SpecObject& object)
{
    if (myContext.version < 31) {
        ReadOldHeader(object);
        const CATRM_OSMReads in(myView, myContext);
        if (in.Int() != 0) {
            in.DropOptionalString();
        }
    } else {
        ReadNewHeader(object);
    }
}

// Fields were added at versions 15 and 19, so each check must stay at its place in the sequence.
// This layout has no object name, and the name is left untouched.
void CATRM_SpecRecordReader::ReadOldHeader(CATSchema_SpecObject& object)
{
    const CATRM_OSMReads in(myView, myContext);
    CATRM_OSMReads::SetText(object.typeName, in.OptionalStringText());
    object.secondaryTag = in.Int();
    in.Int();
    if (myContext.version >= 15) {
        in.Int();
    }
    in.DropMarkedBuffer();
    const unsigned char flags = in.Byte();
    if (myContext.version >= 19) {
        in.Skip(1);
    }
    // The integer announced by the flag byte comes after the byte added in version 19, which is
    // why the flag is tested only here.
    if ((flags & 0x01) != 0) {
        in.Int();
    }
    object.tag = in.Identifier();
    myTag = object.tag;
    if ((myContext.formatFlags & CATRM_OSMReadersContext::FlagUpdateVersion) != 0) {
        in.Skip(1);
    }
}

// The flags come first and announce two optional parts: 0x0800 an integer before the secondary
// tag, 0x0008 a counted list of strings at the end.
void CATRM_SpecRecordReader::ReadNewHeader(CATSchema_SpecObject& object)
{
    const CATRM_OSMReads in(myView, myContext);
    const std::uint16_t flags = in.LE16();
    CATRM_OSMReads::SetOptionalText(object.name, in.OptionalStringText());
    CATRM_OSMReads::SetText(object.typeName, in.OptionalStringText());
    object.tag = in.Identifier();
    myTag = object.tag;
    in.DropMarkedBuffer();
    if ((flags & 0x0800) != 0) {
        in.Int();
    }
    object.secondaryTag = in.Int();
    in.Int();
    in.Int();
    in.Skip(1);
    if ((flags & 0x0008) != 0) {
        const int count = in.Count();
        for (int i = 0; i < count; ++i) {
            in.DropOptionalString();
        }
    }
}

// From version 35 on, the link is an index into the cache with no marker byte. Before that, 0x81
// means no owner, 0xFD is followed by an index, and anything else is a link written out in full.
// Full links must enter the cache, because later records refer to them by position.
void CATRM_SpecRecordReader::ReadOwnerLink(CATSchema_SpecObject& object)
{
    const CATRM_OSMReads in(myView, myContext);
    auto& links = myContext.linkReader;
    if (myContext.version >= 35) {
        object.ownerLink = links.ReadExternalLinkFromCache(*myView);
    } else if (in.Take(0x81)) {
        object.ownerLink.reset();
    } else if (in.Take(0xFD)) {
        object.ownerLink = links.ReadExternalLinkFromCache(*myView);
    } else {
        object.ownerLink = links.ReadExternalLinkToCache(*myView);
    }
}

void CATRM_SpecRecordReader::ReadAttributeList(CATSchema_SpecObject& object, CATSchema_ObjectPool::Local& pool)
{
    const CATRM_OSMReads in(myView, myContext);
    const CATRM_AnyValueReader values(myView, myContext);
    in.BlockHeader();
    // Gathered first, so that the object's list is allocated once at its
    // size; the scratch list keeps its room from record to record.
    auto& read = myContext.attributeScratch;
    // Also removes what a record that failed midway may have left behind.
    read.clear();
    while (!in.Take(0xFE)) {
        const std::string_view name = in.StringText().value_or(std::string_view());
        const int number = in.Int();
        const std::size_t codeOffset = in.Offset();
        const auto buffer = in.parser.ParseByteBufferView();
        if (buffer.size() < 2) {
            in.Fail("Type code of " + std::to_string(buffer.size()) + " bytes", codeOffset);
        }
        CATSchema_TypeCode code;
        code.flags = buffer[0];
        code.type = buffer[1];
        // The third byte counts only in a code of exactly three bytes; with two or four, extra is
        // 0.
        code.extra = buffer.size() == 3 ? buffer[2] : 0;
        in.DropOptionalString();
        boost::any value = values.ReadOSM(code);
        std::unique_ptr<CATSchema_SpecAttribute> attribute;
        // An attribute without a value gets the plain type, so its type tells whether there is a
        // value to read.
        if (!value.empty()) {
            auto* valued = CATSchema_NewPooled<CATSchema_SpecAttributeWithValue>(pool);
            attribute.reset(valued);
            valued->value = std::move(value);
        } else {
            attribute.reset(CATSchema_NewPooled<CATSchema_SpecAttribute>(pool));
        }
        // This one attribute has no closing string. Reading one anyway would take bytes of the
        // next attribute, or the 0xFE that ends the list.
        if (name != "catalogLinks") {
            in.DropOptionalString();
        }
        attribute->name.assign(name);
        attribute->number = number;
        attribute->typeCode = code;
        read.push_back(std::move(attribute));
    }
    object.attributes.reserve(object.attributes.size() + read.size());
    for (auto& attribute : read) {
        object.attributes.push_back(std::move(attribute));
    }
    // The entries were emptied by the moves; clearing drops them but keeps the capacity for the
    // next record.
    read.clear();
}

// Sets bodySkipped only when it stops early, so the caller must pass it in as false.
std::unique_ptr<CATSchema_SpecObject> CATRM_SpecRecordReader::ReadEarly(bool& bodySkipped)
{
    const CATRM_OSMReads in(myView, myContext);
    auto object = std::make_unique<CATSchema_SpecEarly>();
    CATRM_OSMReads::SetOptionalText(object->name, in.OptionalStringText());
    CATRM_OSMReads::SetText(object->typeName, in.OptionalStringText());
    object->tag = in.Identifier();
    myTag = object->tag;
    in.Int();
    object->secondaryTag = in.Int();
    const int version = myContext.version;
    // Names and tags are read before this point, so a skipped object still enters the list and can
    // be found by tag. Containers that are not indexed are read in full, since their next record
    // is reached only by reading through this one.
    if (myContext.IsIndexed() && version >= 26 &&
        (myLight || (myContext.useWhiteList && CATRM_OSMSpecWhiteList::IsToSkip(*object)))) {
        bodySkipped = true;
        return object;
    }
    in.Skip(1);
    // Before version 26 there is no count, and the record holds exactly one attribute.
    int count = 1;
    if (version >= 26) {
        count = in.Int();
        if (version >= 33) {
            in.DropMarkedBuffer();
        }
    }
    for (int i = 0; i < count; ++i) {
        object->attributes.push_back(ReadEarlyAttribute());
    }
    const int bytes = in.Count(); // each element is 0xFE or one byte
    in.Skip(static_cast<std::size_t>(bytes));
    return object;
}

std::unique_ptr<CATSchema_SpecAttributeEarly> CATRM_SpecRecordReader::ReadEarlyAttribute()
{
    const CATRM_OSMReads in(myView, myContext);
    auto attribute = std::make_unique<CATSchema_SpecAttributeEarly>();
    CATRM_OSMReads::SetText(attribute->name, in.OptionalStringText());
    in.DropOptionalString();
    auto& values = attribute->values;
    values.integers = OptionalIntList(in);
    const int version = myContext.version;
    if (version >= 26) {
        values.doubles = OptionalList<double>(in, [&in] {
            double value = 0.0;
            in.parser.Decode(value);
            return value;
        });
        values.strings = OptionalList<CATSchema_SharedString>(in, [&in] { return in.String(); });
        // Drops null strings, so that readers of the list meet only valid pointers.
        std::erase(values.strings, nullptr);
        // This list lies between two that are kept and is read only to get past it.
        OptionalIntList(in);
        values.moreIntegers = OptionalIntList(in);
        const int links = in.Count();
        for (int i = 0; i < links; ++i) {
            // Uses the read that does not cache: adding these dropped links would shift the
            // indices by which owner links are found.
            myContext.linkReader.ReadExternalLink(*myView);
            if (myContext.IsIndexed()) {
                in.Int();
            }
        }
    }
    if (version >= 27) {
        in.Skip(1);
    }
    // The bits announce further fields in a fixed order. With 0x0C00 there is one integer, then a
    // group count and its groups, then two integers, the second being the attribute's number.
    const int trailer = in.Int();
    if ((trailer & 0x0400) != 0) {
        in.Int();
    }
    if ((trailer & 0x0800) != 0) {
        const int groups = in.Int();
        for (int g = 0; g < groups; ++g) {
            in.Int();
            OptionalIntList(in);
        }
    }
    if ((trailer & 0x1000) != 0) {
        in.Int();
    }
    // A zero trailer ends the attribute here, and number keeps its initial value.
    if (trailer != 0) {
        in.Int();
        attribute->number = in.Int();
    }
    return attribute;
}

} // namespace ferrox::internal
