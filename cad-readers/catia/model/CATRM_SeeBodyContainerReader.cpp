/*
 * Appends the visible bodies named in a container to the model, resolving each id through Find and
 * keeping only those that are bodies.
 */
#include "model/CATRM_SeeBodyContainerReader.h"

#include "base/CATBase_ByteReader.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

void CATRM_SeeBodyContainerReader::ReadVisibleBodies(std::span<const unsigned char> data, CATBase_PartModel& model)
{
    constexpr std::string_view what = "see-body container";
    CATBase_ByteReader reader(data);
    std::uint32_t count = 0;
    // A container of nothing but zero words leaves the count at 0, so no ids are read.
    while (count == 0 && reader.Remaining() >= 4) {
        count = reader.LE32(what);
    }
    // At most as many ids as the rest can hold.
    const std::size_t listed = std::min<std::size_t>(count, reader.Remaining() / 4);
    model.visibleBodies.reserve(model.visibleBodies.size() + listed);
    for (std::size_t i = 0; i < listed; ++i) {
        const std::uint32_t id = reader.LE32(what);
        if (auto* body = dynamic_cast<CATSchema_Body*>(model.Find(id))) {
            model.visibleBodies.push_back(body);
        }
    }
    // Ids that named no body leave reserved room unused.
    model.visibleBodies.shrink_to_fit();
}

} // namespace ferrox::internal
