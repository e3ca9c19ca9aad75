/*
 * Turns entities held in memory into either a whole geometry stream or a set of entities decoded
 * again by the entity readers. AddEntity numbers the entities from 1 and keeps their link ids
 * beside them; Stream and Decode then walk both lists in that order, so what a record links to
 * comes before it. Both take the record body from the record writer and the type code from
 * TypeCode. Stream hands the link ids over as a list, whereas Decode encodes them itself through
 * Links and puts them before the body.
 */
#include "testsupport/CATTest_CgmBRepBuilder.h"

#include <cstring>
#include <stdexcept>

#include "cgm/CATRM_EntityReaders.h"

namespace ferrox::internal::test {

namespace {

struct TypeEntry
{
    const char* name;
    std::int16_t code;
};

// Searched from the top by exact class name. A class that a fixture uses must stand here, or its
// records get code 0.
constexpr TypeEntry theTypes[] = {
    {"CartesianPoint", 10},   {"PointOnCurve", 11},          {"PointOnSurface", 12},
    {"MacroPoint", 13},       {"PointOnEdgeCurve", 14},      {"Line", 100},
    {"Circle", 101},          {"Ellipse", 102},              {"Helix", 105},
    {"ProcCurve", 110},       {"SplineCurve", 120},          {"NURBSCurve", 130},
    {"PLine", 150},           {"PCircle", 151},              {"PEllipse", 152},
    {"PCurveEquation", 155},  {"PSpline", 160},              {"PNURBS", 170},
    {"IntCurve", 191},        {"SimCurve", 192},             {"MergedCurve", 193},
    {"Plane", 200},           {"Cylinder", 201},             {"Cone", 202},
    {"Sphere", 203},          {"Torus", 204},                {"TabulatedCylinder", 210},
    {"RevolutionSurface", 211}, {"SweepSurface", 212},       {"OffsetSurface", 214},
    {"ProcOffsetSurface", 215}, {"GenericFillet", 216},      {"NURBSSurface", 231},
    {"FilletSurface", 241},   {"DraftSurface", 242},         {"GenericRuledSurface", 243},
    {"ChamferSurface", 244},  {"LinearTransfoSurface", 246}, {"SweepSegmentSurface", 247},
    {"BisectorSurface", 251}, {"ConstantLaw", 300},          {"LinearLaw", 301},
    {"SplineLaw", 303},       {"Body", 500},                 {"Wire", 502},
    {"Vertex", 510},          {"Edge", 511},                 {"Face", 512},
    {"Volume", 513},          {"Shell", 520},                {"Loop", 521},
    {"VertexInVolume", 524},  {"Lump", 525},
};

// The linked ids as the stream stores them: a count unless the flags let a
// fixed count go unstored, ids relative to the own id when the flags say.
void Links(CATTest_Bytes& out, std::uint64_t id, const std::vector<std::uint64_t>& links, std::uint64_t flags,
           bool storeCount)
{
    // The count is left out only when flag 0x10 is set and storeCount is false. With that flag an
    // Edge (511) goes without a count, while a Face (512) still stores one.
    if (storeCount || (flags & 0x10) == 0) {
        CATTest_CGMWriter::U32(out, static_cast<std::uint32_t>(links.size()));
    }
    for (std::uint64_t link : links) {
        // The relative form is own id minus link, so entity 7 linking to 5 stores 2. Both ids
        // become signed before the subtraction, so that a link to a later id would give a negative
        // number and not wrap.
        if ((flags & 0x4) != 0) {
            CATTest_CGMWriter::ScalableInt(out, static_cast<std::int64_t>(id) - static_cast<std::int64_t>(link));
        } else {
            CATTest_CGMWriter::U32(out, static_cast<std::uint32_t>(link));
        }
    }
}

// Whether the factory reads a stored count for the type (its "counted"
// readers), which the stream must then store whatever the flags.
bool Counted(std::int16_t type)
{
    switch (type) {
    case 13: case 14: case 105: case 191: case 192: case 193: case 241: case 242: case 244: case 247:
    case 251: case 500: case 502: case 512: case 513: case 520: case 521: case 525:
        return true;
    default:
        return false;
    }
}

} // namespace

std::int16_t CgmBRepBuilder::TypeCode(const CATSchema_Entity& entity)
{
    for (const auto& entry : theTypes) {
        if (std::strcmp(entry.name, entity.ClassName()) == 0) {
            return entry.code;
        }
    }
    return 0;
}

void CgmBRepBuilder::AddEntity(const CATSchema_EntityHandle& entity, const std::vector<std::uint64_t>& links)
{
    entity->SetId(myEntities.size() + 1);
    for (std::uint64_t link : links) {
        // Valid links run from 1 to the number of entities added so far: with three present, 4 is
        // refused, which also keeps an entity from linking to itself. The throw comes before the
        // two lists grow, so they stay equally long.
        if (link == 0 || link > myEntities.size()) {
            throw std::invalid_argument("a fixture entity links to an entity not added before it");
        }
        // The link is a bare pointer; the handle in myEntities is what keeps its target alive.
        entity->LinkedEntities().push_back(myEntities[link - 1].get());
    }
    myEntities.push_back(entity);
    myLinks.push_back(links);
}

CATTest_CGMWriter CgmBRepBuilder::Stream() const
{
    CATTest_CGMWriter stream;
    stream.version = writer.version;
    stream.flags = writer.flags;
    stream.legacyFormat = writer.legacyFormat;
    stream.headerValues[3] = writer.modelExtent;
    for (std::size_t i = 0; i < myEntities.size(); ++i) {
        CATTest_CGMWriter::Object object;
        object.type = TypeCode(*myEntities[i]);
        object.id = i + 1;
        // The ids come from myLinks, not from LinkedEntities. Editing an entity's linked pointers
        // can change what its body leaves out, but not the ids stored here.
        object.links = myLinks[i];
        object.storeCount = Counted(object.type);
        object.body = writer.Record(*myEntities[i]);
        stream.objects.push_back(std::move(object));
    }
    return stream;
}

std::map<std::uint64_t, CATSchema_EntityHandle> CgmBRepBuilder::Decode(std::uint64_t cutId,
                                                                       std::size_t cutBytes) const
{
    auto context = std::make_shared<CATRM_CGMParserContext>();
    context->version = writer.version;
    // Flags count only from version 1668. For an older writer the context gets 0, so Links writes
    // a count and absolute ids whatever writer.flags holds.
    context->flags = writer.version >= 1668 ? writer.flags : 0;
    context->legacyFormat = writer.legacyFormat;
    context->modelExtent = writer.modelExtent;
    context->decoder = CATRM_CGMAtomicDecoderFactory::Create(context->flags);
    std::map<std::uint64_t, CATSchema_EntityHandle> decoded;
    for (std::size_t i = 0; i < myEntities.size(); ++i) {
        const std::uint64_t id = i + 1;
        CATRM_CGMObjectHeader header;
        header.type = TypeCode(*myEntities[i]);
        header.id = id;
        CATTest_Bytes record;
        Links(record, id, myLinks[i], context->flags, Counted(header.type));
        auto body = writer.Record(*myEntities[i]);
        if (id == cutId) {
            // Shortens the body only, not the links before it. A body of 10 bytes cut by 4 keeps
            // 6, and a cut larger than the body leaves it empty, where a plain unsigned
            // subtraction would wrap. The default cutId of 0 matches no entity.
            body.resize(body.size() > cutBytes ? body.size() - cutBytes : 0);
        }
        record.Raw(body);
        // The reader keeps a view of the record; the bytes live as long as
        // the reads below.
        const CATBase_ByteReader payload(record.bytes);
        auto reader = CATRM_EntityReaderFactory::Create(header, payload, context);
        if (reader == nullptr) {
            // An entity without a reader is missing from the result, and links to it become null
            // below.
            continue;
        }
        const auto ids = reader->ReadLinkedIDs();
        for (std::uint64_t link : ids) {
            const auto found = decoded.find(link);
            // A null is pushed for an id that was not decoded, so the remaining links keep their
            // positions.
            reader->Entity()->LinkedEntities().push_back(found == decoded.end() ? nullptr : found->second.get());
        }
        reader->Entity()->SetId(id);
        // The links must be in place first: a body may leave out values equal to those of a linked
        // curve or surface, which can then only be had from that entity.
        reader->Paste();
        decoded[id] = reader->Entity();
    }
    return decoded;
}

} // namespace ferrox::internal::test
