/*
 * Decodes a specification container front to back with one shared cursor. Read fills the context
 * first, because the later steps branch on its kind and version, then loads the strings and links
 * and hands the same view to Reader. Reader records one slot for each object record, and the
 * relation and property passes walk those slots in the same order, so the three sections must be
 * read in sequence. In indexed containers the object and relation records are decoded in views of
 * their own, and the main cursor then moves to the stated end, however much was consumed.
 */
#include "osm/CATRM_OSMContainerReader.h"

#include <map>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_CallBack.h"
#include "base/CATRM_InvalidSource.h"
#include "osm/CATRM_AnyValueReader.h"
#include "osm/CATRM_OSMContainerReadLog.h"
#include "osm/CATRM_OSMReadHelpers.h"
#include "osm/CATRM_OSMReadersContext.h"
#include "osm/CATRM_SpecRecordReader.h"
#include "osm/CATRM_SpecRelationReader.h"

namespace ferrox::internal {

namespace {

constexpr unsigned char ObjectSectionEnd = 0xDE;

// One record of the object section; the relation and property sections hold
// one entry per record, also for records that made no object.
struct Slot
{
    // Null when the record was skipped or failed to decode; the slot still holds its place.
    CATSchema_SpecObject* object = nullptr;
    unsigned char kind = 0;
};

std::string Reason(const CATBase_Exception& error)
{
    return error.what();
}

std::string ObjectName(const CATSchema_SpecObject& object)
{
    return "object " + std::to_string(object.tag) + (object.typeName.empty() ? "" : " (" + object.typeName + ")");
}

// A record's length field: from `start`, six header bytes at least and not
// past the view's end.
const std::uint8_t* RecordEnd(const CATRM_OSMReads& in, const std::uint8_t* start)
{
    // Taken before the header is consumed, so the error names the record's first byte. The length
    // counts the six header bytes too: a length of 20 leaves 14 bytes of body, and 6 means an
    // empty one. Callers pass the cursor as `start`.
    const std::size_t offset = in.Offset();
    in.Skip(2);
    const std::uint32_t length = in.LE32();
    if (length < 6 || length > static_cast<std::size_t>(in.view.end - start)) {
        RaiseRecordLength(length, offset);
    }
    return start + length;
}

void ReadStringTable(const CATRM_OSMReads& in)
{
    auto& context = in.context;
    // Version 36 has the buffer but not the four bytes ahead of the table offset; version 37 has
    // both.
    if (context.version >= 30) {
        in.DropBuffer();
    }
    if (context.version >= 37) {
        in.Skip(4);
    }
    const std::uint32_t offset = in.LE32();
    // The offset counts from the container's first byte. A second view goes there, so the main
    // cursor stays where the external links begin.
    ferrox::Base_ByteView table(context.origin, in.view.end);
    if (offset > table.Remaining()) {
        RaiseInvalidSource("Truncated specification container at byte " + std::to_string(offset));
    }
    table.cursor += offset;
    const CATRM_OSMReads at(&table, context);
    at.BlockHeader();
    const int count = at.Count();
    for (int i = 0; i < count; ++i) {
        // A 0xFE entry has no text but is still appended, so the entries after it keep their
        // position in the table.
        context.stringReader.Append(at.Take(0xFE) ? CATRM_OSMSharedString() : at.String());
    }
}

void ReadExternalLinks(const CATRM_OSMReads& in)
{
    in.BlockHeader();
    // Before version 35 the list has no count and runs up to a 0xFE byte. Its entries are only
    // stepped over; none reaches the link cache.
    if (in.context.version < 35) {
        while (!in.Take(0xFE)) {
            in.Int();
            // Two buffers of at least one byte each make a pair, so a count of 5 needs 10 bytes
            // left.
            const int pairs = in.Count(2);
            for (int i = 0; i < 2 * pairs; ++i) {
                in.DropBuffer();
            }
        }
        return;
    }
    const int count = in.Count();
    for (int i = 0; i < count; ++i) {
        in.context.linkReader.ReadExternalLinkToCache(in.view);
        in.DropBuffer();
        in.Int();
    }
}

// The properties of one record: a count, then name, kind and value each; the
// values of a record without object are read and dropped.
void ReadPropertyList(const CATRM_OSMReads& in, CATSchema_SpecObject* object)
{
    const int count = in.Count(2); // an optional name and a kind at least
    if (object != nullptr) {
        object->properties.reserve(object->properties.size() + static_cast<std::size_t>(count));
    }
    // Works on the same view, so each value read moves the cursor on to the next property.
    const CATRM_AnyValueReader values(&in.view, in.context);
    for (int i = 0; i < count; ++i) {
        const CATRM_OSMSharedString name = in.OptionalString();
        const auto kind = static_cast<unsigned char>(in.parser.DecodePositiveI32() & 0xFF);
        boost::any value =
            values.ReadCORBA(kind, name ? std::optional<std::string_view>(*name) : std::nullopt);
        // Empty values are not stored, so fewer properties than `count` may result; the spare
        // capacity is released below.
        if (object != nullptr && !value.empty()) {
            object->properties.emplace_back(name ? *name : std::string(), std::move(value));
        }
    }
    if (object != nullptr) {
        object->properties.shrink_to_fit();
    }
}

class Reader
{
public:
    Reader(ferrox::Base_ByteView* view, CATRM_OSMReadersContext& context, CATSchema_SpecObjectList& objects,
           bool light)
        : in(view, context), context(context), objects(objects), light(light)
    {
    }

    void ReadObjects()
    {
        in.Int();
        in.BlockHeader();
        // Serves sequential containers only; ReadIndexedRecord makes a reader over each record's
        // own view.
        CATRM_SpecRecordReader records(&in.view, context, objects, light);
        // Peek checks that a byte is left, so a section without its end byte raises the truncation
        // error instead of running past the data.
        while (in.Peek() != ObjectSectionEnd) {
            if (context.IsIndexed()) {
                ReadIndexedRecord();
            } else {
                const auto result = records.ReadSpecRecord();
                Note(result);
            }
        }
        ++in.view.cursor;
        for (const auto& [kind, count] : skippedKinds) {
            CATBase_Warn("Specification container: " + std::to_string(count) + " records of kind " +
                         std::to_string(kind) + " skipped");
        }
        if (endedEarly > 0) {
            CATBase_Warn("Specification container: " + std::to_string(endedEarly) +
                         " records ended before their length");
        }
    }

    // False when a sequential container holds records that make no object:
    // without lengths, their relation records and property lists cannot be
    // told apart from the objects'.
    bool CanReadRelations() const
    {
        if (context.IsIndexed()) {
            return true;
        }
        for (const Slot& slot : slots) {
            if (slot.object == nullptr) {
                CATBase_Warn("Specification container: the relation and property sections of a sequential "
                             "container are not read after a record of kind " +
                             std::to_string(slot.kind));
                return false;
            }
        }
        return true;
    }

    void ReadRelations()
    {
        // Light is set for indexed containers only, so the section has a length here and one jump
        // reaches the properties.
        if (light) {
            const std::uint8_t* start = in.view.cursor;
            in.view.cursor = RecordEnd(in, start);
            return;
        }
        context.linkReader.EnableFastLookup();
        if (!context.IsIndexed()) {
            for (const Slot& slot : slots) {
                // The pointer needs no check: CanReadRelations has already refused sequential
                // containers with an empty slot.
                CATRM_SpecRelationReader::Read(in.view, context, *slot.object);
            }
            return;
        }
        const std::uint8_t* section = in.view.cursor;
        const std::uint8_t* sectionEnd = RecordEnd(in, section);
        for (const Slot& slot : slots) {
            const std::uint8_t* start = in.view.cursor;
            const std::size_t offset = in.Offset();
            // Outside the try on purpose of position: without a valid length the next record
            // cannot be found, so this error ends the whole read.
            const std::uint8_t* end = RecordEnd(in, start);
            if (slot.object != nullptr) {
                // Starts at the record's header, whereas the view in ReadIndexedRecord starts
                // after it.
                ferrox::Base_ByteView record(start, end);
                try {
                    CATRM_SpecRelationReader::Read(record, context, *slot.object);
                } catch (const CATRM_InvalidSource& error) {
                    CATBase_Warn("Specification container: relation record of " + ObjectName(*slot.object) +
                                 " at byte " + std::to_string(offset) + " dropped: " + Reason(error));
                }
            }
            in.view.cursor = end;
        }
        // The properties start at the section's end, never before the
        // records just read.
        if (sectionEnd > in.view.cursor) {
            // With a section end at byte 150, a last record ending at 140 moves the cursor to 150,
            // while one ending at 160 leaves it at 160.
            in.view.cursor = sectionEnd;
        }
    }

    void ReadProperties()
    {
        in.BlockHeader();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const std::size_t offset = in.Offset();
            if (!context.IsIndexed()) {
                ReadPropertyList(in, slots[i].object);
                continue;
            }
            // Property lists have no length of their own, so after a failure the start of the next
            // list is unknown and the loop stops. Properties stored before the error stay on their
            // object.
            try {
                ReadPropertyList(in, slots[i].object);
            } catch (const CATRM_InvalidSource& error) {
                const std::string owner =
                    slots[i].object != nullptr ? ObjectName(*slots[i].object) : "record " + std::to_string(i);
                CATBase_Warn("Specification container: properties of " + owner + " at byte " +
                             std::to_string(offset) + " not read: " + Reason(error) +
                             "; the records after it get none");
                return;
            }
        }
    }

private:
    void ReadIndexedRecord()
    {
        const std::uint8_t* start = in.view.cursor;
        const std::size_t offset = in.Offset();
        const std::uint8_t* end = RecordEnd(in, start);
        ferrox::Base_ByteView record(in.view.cursor, end);
        CATRM_SpecRecordReader reader(&record, context, objects, light);
        try {
            const auto result = reader.ReadSpecRecord();
            Note(result);
            // Leftover bytes count only when an object was made and its body was really read; a
            // body skipped by choice leaves bytes behind as well.
            if (result.object != nullptr && !result.bodySkipped && record.cursor != end) {
                ++endedEarly;
            }
        } catch (const CATRM_InvalidSource& error) {
            // The kind is the first byte after the six-byte header; a record of length 6 has none
            // and is reported as 0.
            const unsigned char kind = end - start > 6 ? start[6] : 0;
            const auto tag = reader.Tag();
            CATBase_Warn("Specification container: record of kind " + std::to_string(kind) + " at byte " +
                         std::to_string(offset) + " dropped: " + Reason(error) +
                         (tag ? " (tag " + std::to_string(*tag) + ")" : std::string()));
            // Without this slot, every later object would get the relations and properties of its
            // neighbour.
            slots.push_back(Slot{nullptr, kind});
        }
        in.view.cursor = end;
    }

    // Skipped records are only tallied here; ReadObjects gives one warning for each kind at the
    // end of the section.
    void Note(const CATRM_SpecRecordReader::Result& result)
    {
        slots.push_back(Slot{result.object, result.kind});
        if (result.object == nullptr) {
            ++skippedKinds[result.kind];
        }
    }

public:
    // In file order; the index of a slot is also the index of its relation record and property
    // list.
    std::vector<Slot> slots;

private:
    CATRM_OSMReads in;
    CATRM_OSMReadersContext& context;
    CATSchema_SpecObjectList& objects;
    bool light;
    std::map<unsigned, std::size_t> skippedKinds;
    std::size_t endedEarly = 0;
};

} // namespace

void CATRM_OSMContainerReader::SetFlags(bool light, bool useWhiteList, bool readRelations)
{
    myLight = light;
    myUseWhiteList = useWhiteList;
    myReadRelations = readRelations;
}

void CATRM_OSMContainerReader::Read(std::span<const unsigned char> data, CATBase_Model& model,
                                    CATSchema_SpecObjectList& objects, CATRM_CallBack* observer)
{
    // Noted before any decoding, so a read that fails is logged too, with the light flag as
    // requested and not as applied below.
    CATRM_OSMContainerReadLog::Record({myLight, myUseWhiteList, myReadRelations});
    ferrox::Base_ByteView view(data.data(), data.size());
    CATRM_OSMReadersContext context(&model, objects, myUseWhiteList, view.cursor);
    const CATRM_OSMReads in(&view, context);
    in.Skip(3);
    context.kind = static_cast<char>(in.Byte());
    context.version = in.Int();
    // Must follow the kind byte and precede the first string read, the header below. Indexed
    // containers get their strings from the table instead.
    context.stringReader.addLiterals = !context.IsIndexed();
    in.Int();
    const CATRM_OSMSharedString header = in.String();
    // An absent header is parsed as empty text, which leaves all format flags clear.
    context.ParseFormatFlags(header ? std::string_view(*header) : std::string_view());
    in.OptionalString();
    const bool light = context.IsIndexed() && myLight;
    if (observer != nullptr) {
        observer->NotifyContainerVersion(static_cast<std::uint32_t>(context.version));
    }
    if (context.IsIndexed()) {
        ReadStringTable(in);
    }
    ReadExternalLinks(in);
    Reader reader(&view, context, objects, light);
    reader.ReadObjects();
    // Returning here leaves the remaining bytes unread; the objects already in the list are kept.
    if (!myReadRelations || !reader.CanReadRelations()) {
        return;
    }
    reader.ReadRelations();
    reader.ReadProperties();
}

} // namespace ferrox::internal
