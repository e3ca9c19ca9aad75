// One geometry record through its entity's record driver: the first byte
// picks the class (among the 53 entity classes), the second the version,
// the next eight give the stream flags, the rest is the record, decoded in a
// bounded view with linked entities of the classes records look at.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cgm/CATRM_EntityReaders.h"
#include "schema/CATSchema_Entities.h"
#include "CATFuzzGuard.h"

namespace {

constexpr std::int16_t theTypes[] = {10,  11,  12,  13,  14,  100, 101, 102, 105, 110, 120, 130, 150, 151,
                                     152, 155, 160, 170, 191, 192, 193, 200, 201, 202, 203, 204, 210, 211,
                                     212, 214, 215, 216, 231, 241, 242, 243, 244, 246, 247, 251, 300, 301,
                                     303, 500, 502, 510, 511, 512, 513, 520, 521, 524, 525};
constexpr std::uint16_t theVersions[] = {1108, 1112, 1120, 1130, 1668, 1670, 1675, 1680, 1696,
                                         1700, 1703, 1704, 1708, 1710, 1715, 1718, 1720};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ferrox::internal;
    if (size < 10) {
        return 0;
    }
    static_assert(std::size(theTypes) == 53);
    auto context = std::make_shared<CATRM_CGMParserContext>();
    context->version = theVersions[data[1] % std::size(theVersions)];
    std::memcpy(&context->flags, data + 2, sizeof context->flags);
    context->modelExtent = 1e7;
    context->legacyFormat = data[1] & 7;
    context->decoder = CATRM_CGMAtomicDecoderFactory::Create(context->flags);

    // Linked entities of the classes whose values compact records reuse.
    boost::intrusive_ptr<CATSchema_Plane> plane(new CATSchema_Plane());
    plane->limits = {-1.0, 2.0, -3.0, 4.0};
    boost::intrusive_ptr<CATSchema_Cylinder> cylinder(new CATSchema_Cylinder());
    boost::intrusive_ptr<CATSchema_Line> line(new CATSchema_Line());
    line->endParam = 5.0;
    boost::intrusive_ptr<CATSchema_PLine> pline(new CATSchema_PLine());
    boost::intrusive_ptr<CATSchema_PCircle> pcircle(new CATSchema_PCircle());
    boost::intrusive_ptr<CATSchema_Face> face(new CATSchema_Face());
    const std::vector<CATSchema_Entity*> linked = {plane.get(), line.get(), pline.get(), cylinder.get(),
                                                   pcircle.get(), face.get(), nullptr};

    CATRM_CGMObjectHeader header;
    header.type = theTypes[data[0] % std::size(theTypes)];
    header.id = 7;
    const CATBase_ByteReader record(data + 10, size - 10);
    CATFuzzRun([&] {
        auto reader = CATRM_EntityReaderFactory::Create(header, record, context);
        if (!reader) {
            return;
        }
        // The first byte's high bits choose how many of the links the
        // entity has, so records see short and empty lists too.
        const std::size_t count = (data[0] >> 6) == 0 ? linked.size() : (data[0] >> 6) - 1;
        reader->Entity()->LinkedEntities().assign(linked.begin(), linked.begin() + count);
        reader->Paste();
    });
    return 0;
}
