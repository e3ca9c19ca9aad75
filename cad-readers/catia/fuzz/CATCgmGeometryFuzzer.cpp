// Geometry objects decoded, linked and rebuilt into shapes: the first byte
// picks the version (low five bits) and the legacy layout (high three), the
// next eight give the stream flags, then up to 256 objects follow, each its
// class index (among the 53 entity classes), a link count, the links as
// two-byte ids of earlier objects (0 for an empty link), a two-byte record
// size and the record. Every body is pasted through a generator of its own
// and shape-fixed; without a body, the last object is pasted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cgm/CATRM_EntityReaders.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "schema/CATSchema_Entities.h"
#include "CATFuzzGuard.h"

#include <TopoDS_HShape.hxx>

namespace {

constexpr std::int16_t theTypes[] = {10,  11,  12,  13,  14,  100, 101, 102, 105, 110, 120, 130, 150, 151,
                                     152, 155, 160, 170, 191, 192, 193, 200, 201, 202, 203, 204, 210, 211,
                                     212, 214, 215, 216, 231, 241, 242, 243, 244, 246, 247, 251, 300, 301,
                                     303, 500, 502, 510, 511, 512, 513, 520, 521, 524, 525};
constexpr std::uint16_t theVersions[] = {1108, 1112, 1120, 1130, 1668, 1670, 1675, 1680, 1696,
                                         1700, 1703, 1704, 1708, 1710, 1715, 1718, 1720};
constexpr std::size_t theMaxObjects = 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ferrox::internal;
    if (size < 9) {
        return 0;
    }
    auto context = std::make_shared<CATRM_CGMParserContext>();
    context->version = theVersions[(data[0] & 31) % std::size(theVersions)];
    context->legacyFormat = data[0] >> 5;
    std::memcpy(&context->flags, data + 1, sizeof context->flags);
    if (context->version < 1668) {
        context->flags = 0;
    }
    context->modelExtent = 1e7;
    context->decoder = CATRM_CGMAtomicDecoderFactory::Create(context->flags);

    std::vector<CATSchema_EntityHandle> entities;
    std::size_t at = 9;
    auto byte = [&]() { return at < size ? data[at++] : std::uint8_t(0); };
    auto word = [&]() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); };
    CATFuzzRun([&] {
        while (at < size && entities.size() < theMaxObjects) {
            CATRM_CGMObjectHeader header;
            header.type = theTypes[byte() % std::size(theTypes)];
            header.id = entities.size() + 1;
            const std::size_t linkCount = byte() % 17;
            std::vector<CATSchema_Entity*> links;
            for (std::size_t i = 0; i < linkCount; ++i) {
                const std::uint16_t link = word();
                links.push_back(link == 0 || entities.empty()
                                    ? nullptr
                                    : entities[(link - 1) % entities.size()].get());
            }
            const std::size_t length = std::min<std::size_t>(word(), size - std::min(at, size));
            const CATBase_ByteReader record(data + at, length);
            at += length;
            auto reader = CATRM_EntityReaderFactory::Create(header, record, context);
            if (!reader) {
                entities.push_back(nullptr);
                continue;
            }
            reader->Entity()->LinkedEntities() = links;
            reader->Entity()->SetId(header.id);
            try {
                reader->Paste();
            } catch (const CATRM_InvalidSource&) {
                reader->Entity()->SetUndecoded();
            }
            entities.push_back(reader->Entity());
        }
        std::vector<CATSchema_Entity*> roots;
        for (const auto& entity : entities) {
            if (dynamic_cast<const CATSchema_Body*>(entity.get()) != nullptr) {
                roots.push_back(entity.get());
            }
        }
        if (roots.empty() && !entities.empty() && entities.back() != nullptr) {
            roots.push_back(entities.back().get());
        }
        for (CATSchema_Entity* root : roots) {
            const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
            Base_GDriverContext driverContext(generator);
            boost::intrusive_ptr<Base_Binder> binder;
            Handle(Standard_Transient) result;
            if (generator.Impl()->Paste(Base_HandledEntity(root), result, binder, driverContext, false)) {
                const Handle(TopoDS_HShape) shape = Handle(TopoDS_HShape)::DownCast(result);
                if (!shape.IsNull()) {
                    ferrox::Algo_Shape::FixShape(shape->Shape(), 1e-3, nullptr);
                }
            }
        }
    });
    // The entities' links point into the list: release it in reverse, so
    // no entity outlives those it names.
    while (!entities.empty()) {
        entities.pop_back();
    }
    return 0;
}
