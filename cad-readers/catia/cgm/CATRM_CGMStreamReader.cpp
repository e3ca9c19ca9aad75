/*
 * Decodes a whole CGM stream into a part model. The header comes first and settles the version,
 * flags and decoder, kept in one context that the later reads share. The container body is set
 * aside while the fields behind it are read, and is then handled in three stages: its object table
 * yields entity readers, the links between them are resolved and sorted, and the readers decode
 * their records in that order. Cancelling returns early and leaves the model as far as it got.
 */
#include "cgm/CATRM_CGMStreamReader.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_CGMHeaderObjects.h"
#include "cgm/CATRM_CGMObjectsGraph.h"
#include "cgm/CATRM_CGMSourceParser.h"
#include "cgm/CATRM_CGMVersionNameToValue.h"
#include "cgm/CATRM_EntityReaders.h"
#include "kit/Base/Base_ProgressScope.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view theStreamWhat = "CGM stream header";
// The least an object header takes.
constexpr std::size_t theSmallestHeader = 3;

// The readers by object id: small ids (streams number their objects densely
// from 1) index a vector, others a hash map.
class ReaderIndex
{
public:
    static constexpr std::size_t None = std::size_t(-1);

    // For 100 objects the vector covers ids 0 to 263; larger ids go to the map, so a sparse
    // numbering costs no huge vector.
    void Reserve(std::size_t count) { myDense.assign(2 * std::size_t(count) + 64, None); }
    // Returns false for an id that already has an entry, and keeps the first index.
    bool Insert(std::uint64_t id, std::size_t index)
    {
        if (id < myDense.size()) {
            if (myDense[id] != None) {
                return false;
            }
            myDense[id] = index;
            return true;
        }
        return mySparse.emplace(id, index).second;
    }
    std::size_t Find(std::uint64_t id) const
    {
        if (id < myDense.size()) {
            return myDense[id];
        }
        const auto found = mySparse.find(id);
        return found == mySparse.end() ? None : found->second;
    }

private:
    std::vector<std::size_t> myDense;
    std::unordered_map<std::uint64_t, std::size_t> mySparse;
};

void SkipU32List(CATBase_ByteReader& data, const CATRM_CGMParserContext& context)
{
    unsigned int count = 0;
    // The values have variable length, so each must be decoded to find where the next begins.
    context.decoder->Decode(data, count);
    // Each value takes at least one byte.
    if (count > data.Remaining()) {
        data.Invalid(theStreamWhat, "list of " + std::to_string(count) + " values exceeds the stream");
    }
    for (unsigned int i = 0; i < count; ++i) {
        unsigned int ignored = 0;
        context.decoder->Decode(data, ignored);
    }
}

} // namespace

// Expects the cursor right behind the stream name and the version already in the context. The
// context's decoder is still the plain one on entry and is replaced here when the stream stores
// flags.
void CATRM_CGMStreamReader::ReadHeaderAfterName(CATBase_ByteReader& data, CATRM_CGMParserContext& context,
                                                Header& header)
{
    const std::uint16_t version = context.version;
    if (version >= 1668) {
        // Reading a string uses the cursor alone, so this parser needs no context. The string is
        // read to move past it and then dropped.
        CATRM_CGMSourceParser parser(data, nullptr);
        std::string second;
        parser.Parse(second);
        std::uint64_t flags = 0;
        if (version < 1675) {
            flags = data.LE16(theStreamWhat);
        } else {
            // Must start at zero: a header byte with bit 0 set leaves the value untouched, and the
            // flags are then 0.
            unsigned long long value = 0;
            context.decoder->Decode(data, value);
            flags = value;
        }
        context.flags = flags;
        // Replaced as soon as the flags are known, because the signed values read later differ
        // between the two decoders.
        context.decoder = CATRM_CGMAtomicDecoderFactory::Create(flags);
        // The skipped block is 22 bytes from version 1700, 12 from 1696 and 4 from 1680; the
        // newest version must be tested first, as it also meets the older limits.
        if (version >= 1700) {
            data.Skip(10 + 8 + 4, theStreamWhat);
        } else if (version >= 1696) {
            data.Skip(8 + 4, theStreamWhat);
        } else if (version >= 1680) {
            data.Skip(4, theStreamWhat);
        }
        context.decoder->Decode(data, header.objectCount);
        if (version >= 1680) {
            data.Skip(1, theStreamWhat);
        }
        return;
    }
    if (version == 1120 || version == 1130) {
        context.legacyFormat = data.LE16(theStreamWhat);
    } else if (version == 1112 && header.name == "  V5R17-JMC:052006") {
        context.legacyFormat = 2;
    }
    context.decoder->Decode(data, header.objectCount);
}

void CATRM_CGMStreamReader::Read(std::span<const unsigned char> bytes, CATBase_PartModel& model,
                                 const ferrox::Base_ProgressStatus& status, Info* info)
{
    Info local;
    // Callers that pass no info still need somewhere to collect the skipped types for the warning.
    Info& found = info != nullptr ? *info : local;
    auto context = std::make_shared<CATRM_CGMParserContext>();
    CATBase_ByteReader data(bytes);
    CATRM_CGMSourceParser parser(data, context);

    data.Skip(5, theStreamWhat);
    Header header;
    parser.Parse(header.name);
    context->version = CATRM_CGMVersionNameToValue(header.name);
    if (context->version == 0) {
        // A name the table does not hold is read with the oldest layout: the
        // object count right after the name, no flags, the plain decoder.
        CATBase_Warn("Unknown CGM stream version '" + header.name + "': read with the oldest layout");
    }
    ReadHeaderAfterName(data, *context, header);
    // Filled before the body is read, so the caller has these values even if a later step raises.
    found.name = header.name;
    found.version = context->version;
    found.flags = context->flags;
    found.objectCount = header.objectCount;
    SkipU32List(data, *context);
    if (context->version >= 1704) {
        data.Skip(1, theStreamWhat);
    }
    data.Skip(2, theStreamWhat);

    auto container = CATRM_CGMHeaderObjectReader(context).ReadContainerHeader(data);
    // Taken before the body's bytes are consumed, so that errors inside the body name offsets in
    // the whole stream.
    const std::size_t bodyOffset = data.Offset();
    if (container->bodyLength > data.Remaining()) {
        data.Invalid("CGM container body", "length " + std::to_string(container->bodyLength) +
                                               " runs past the stream's end");
    }
    // The body gets a cursor of its own, while the outer one moves past it to the fields that
    // follow.
    CATBase_ByteReader body(data.Bytes(container->bodyLength, "CGM container body"), bodyOffset);
    // Tested before anything is reserved by this count. A body of 300 bytes can hold at most 100
    // headers of three bytes.
    if (header.objectCount > body.Size() / theSmallestHeader) {
        CATBase_ByteReader(nullptr, 0, bodyOffset)
            .Invalid("CGM container body", "object count " + std::to_string(header.objectCount) +
                                               " exceeds its " + std::to_string(body.Size()) + " bytes");
    }

    // These fields stand behind the body, and the object table is not walked until they are read.
    SkipU32List(data, *context);
    unsigned int ignored = 0;
    context->decoder->Decode(data, ignored);
    if (context->version >= 1112 && context->version <= 1670) {
        for (int i = 0; i < 4; ++i) {
            context->decoder->Decode(data, ignored);
        }
    }
    int ignoredSigned = 0;
    // Its length depends on the decoder: four bytes in a plain stream, a header byte and what it
    // announces in a scalable one. The wrong decoder would shift all the doubles below.
    context->decoder->Decode(data, ignoredSigned);
    for (double& value : model.headerValues) {
        value = data.LEDouble(theStreamWhat);
    }
    // Set before the entity readers are created, since they are handed this same context.
    context->modelExtent = model.headerValues[3];

    ferrox::Base_ProgressScope whole(status, -1);
    whole.SetRange(0, 100);

    // Stage 1: the object table.
    CATRM_EntityReaderPool pool;
    std::vector<CATRM_BaseEntityReader*> readers;
    ReaderIndex readerById;
    // The ids of objects without a reader.
    ReaderIndex skipped;
    bool anySkipped = false;
    std::map<int, std::size_t>& skippedTypes = found.skippedTypes;
    {
        ferrox::Base_ProgressScope stage(whole, 20);
        if (status.WasCanceled()) {
            return;
        }
        readers.reserve(header.objectCount);
        readerById.Reserve(header.objectCount);
        skipped.Reserve(header.objectCount);
        // One reader serves the whole table, because ids stored as differences continue from the
        // previous object; a new reader for each object would start again from 0.
        CATRM_CGMHeaderObjectReader headers(context);
        CATRM_CGMObjectHeader object;
        for (std::uint32_t i = 0; i < header.objectCount; ++i) {
            headers.ReadObjectHeader(body, object);
            // Lets errors within a record name their place in the stream.
            const std::size_t recordOffset = body.Offset();
            if (object.size > body.Remaining()) {
                body.Invalid("CGM object " + std::to_string(object.id) + " record",
                             "size " + std::to_string(object.size) + " runs past the container body");
            }
            // Taking the bytes also moves the body's cursor to the next header, whether or not the
            // type has a reader.
            const CATBase_ByteReader record(body.Bytes(object.size, "CGM object record"), recordOffset);
            CATRM_BaseEntityReader* reader = CATRM_EntityReaderFactory::Create(object, record, context, pool);
            if (reader == nullptr) {
                // The index stored here has no meaning; being present is what marks the id as
                // skipped.
                skipped.Insert(object.id, 0);
                anySkipped = true;
                ++skippedTypes[object.type];
                continue;
            }
            if (model.Register(object.id, reader->Entity()) && info != nullptr) {
                info->registeredIds.push_back(object.id);
            }
            // The table keeps the first reader of an id; a later one stays
            // in the pool unused.
            if (readerById.Insert(object.id, readers.size())) {
                readers.push_back(reader);
            }
        }
        if (!skippedTypes.empty()) {
            std::string text = "CGM objects of types without a reader skipped:";
            for (const auto& [type, count] : skippedTypes) {
                text += " type " + std::to_string(type) + " (" + std::to_string(count) + ")";
            }
            CATBase_Warn(text);
        }
    }

    // Stage 2: links and order.
    std::vector<std::uint64_t> order;
    {
        ferrox::Base_ProgressScope stage(whole, 60);
        stage.SetRange(0, 100);
        if (status.WasCanceled()) {
            return;
        }
        CATRM_CGMObjectsGraph graph(readers.size());
        {
            ferrox::Base_ProgressScope linking(stage, 75);
            linking.SetRange(0, 2);
            // The halves give a second point at which to cancel. Five readers split into 0 to 1
            // and 2 to 4.
            const std::size_t half = readers.size() / 2;
            std::vector<std::uint64_t> linked;
            for (int pass = 0; pass < 2; ++pass) {
                if (status.WasCanceled()) {
                    return;
                }
                ferrox::Base_ProgressScope step(linking, 1);
                const std::size_t begin = pass == 0 ? 0 : half;
                const std::size_t end = pass == 0 ? half : readers.size();
                for (std::size_t r = begin; r < end; ++r) {
                    CATRM_BaseEntityReader& reader = *readers[r];
                    reader.ReadLinkedIDs(linked);
                    if (anySkipped) {
                        // Links to skipped objects are dropped quietly; left in, they would fail
                        // the lookup below as links to objects the stream does not hold.
                        std::erase_if(linked,
                                      [&skipped](std::uint64_t id) { return skipped.Find(id) != ReaderIndex::None; });
                    }
                    auto& entities = reader.Entity()->LinkedEntities();
                    entities.reserve(linked.size());
                    for (std::uint64_t id : linked) {
                        // The whole table has been read by now, so a link may point to an object
                        // stored later in the stream.
                        const std::size_t found = readerById.Find(id);
                        if (found == ReaderIndex::None) {
                            RaiseInvalidSource("CGM object " + std::to_string(reader.Id()) + " links to object " +
                                               std::to_string(id) + ", which the stream does not hold");
                        }
                        // The table keeps the first object of an id, as the model does.
                        entities.push_back(readers[found]->Entity().get());
                    }
                    // Called even when no links remain: this gives the object its vertex, without
                    // which it would be absent from the order and never decoded.
                    graph.Add(reader.Id(), linked);
                }
            }
        }
        ferrox::Base_ProgressScope ordering(stage, 25);
        if (status.WasCanceled()) {
            return;
        }
        order = graph.TopologicalOrder();
    }

    // Stage 3: decoding, every object after the objects it links to.
    ferrox::Base_ProgressScope stage(whole, 20);
    if (status.WasCanceled()) {
        return;
    }
    // If object 3 links to object 7, then 7 is decoded first, whatever their places in the table.
    for (std::uint64_t id : order) {
        const std::size_t found = readerById.Find(id);
        if (found != ReaderIndex::None) {
            readers[found]->Paste();
        }
    }
}

} // namespace ferrox::internal
