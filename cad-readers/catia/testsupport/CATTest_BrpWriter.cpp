/*
 * Serialises a graph of scopes and objects into one little-endian byte buffer: a header, the scope
 * records, then the object records. The version byte written first decides which later fields
 * exist and how wide the padding is, so a change to one version test shifts what follows it.
 * Nothing checks that ids in one record exist in another.
 */
#include "testsupport/CATTest_BrpWriter.h"

#include "testsupport/CATTest_Bytes.h"

namespace ferrox::internal::test {

namespace {

// The count and each kind take 16 bits, and an id follows only for kind 4, so one item of kind 4
// with id 7 gives 01 00 04 00 07 00 00 00.
void Items(CATTest_Bytes& out, const std::vector<CATTest_BrpWriter::Item>& items)
{
    out.LE16(static_cast<std::uint16_t>(items.size()));
    for (const auto& item : items) {
        out.LE16(item.kind);
        if (item.kind == 4) {
            out.LE32(item.id);
        }
    }
}

} // namespace

std::vector<unsigned char> CATTest_BrpWriter::Write() const
{
    CATTest_Bytes out;
    out.U8(version).Zeros(6);
    if (version >= 16) {
        out.LE32(0);
    }
    // An override of 0 counts as given. It changes only the stored number, as the loop below still
    // writes each scope.
    const std::uint32_t count =
        scopeCountOverride >= 0 ? static_cast<std::uint32_t>(scopeCountOverride) : static_cast<std::uint32_t>(scopes.size());
    if (version >= 12) {
        out.LE32(count);
    }
    for (const Scope& scope : scopes) {
        out.Zeros(2).LE32(static_cast<std::uint32_t>(scope.id)).Zeros(13);
        // The value 4 announces the 32-bit tag that follows; with 1 the record goes straight on.
        out.LE16(scope.hasFeature ? 4 : 1);
        if (scope.hasFeature) {
            out.LE32(static_cast<std::uint32_t>(scope.featureTag));
        }
        out.Zeros(1).LE32(static_cast<std::uint32_t>(scope.objectIds.size()));
        for (std::int32_t id : scope.objectIds) {
            out.LE32(static_cast<std::uint32_t>(id));
        }
        out.LE16(1).Zeros(4);
        Items(out, scope.bodies);
        out.LE16(static_cast<std::uint16_t>(scope.subScopeIds.size()));
        for (std::int32_t id : scope.subScopeIds) {
            out.LE32(static_cast<std::uint32_t>(id));
        }
        if (version >= 13) {
            out.Zeros(4);
        }
    }
    out.LE32(static_cast<std::uint32_t>(objects.size()));
    for (const Object& object : objects) {
        out.Zeros(2).LE32(static_cast<std::uint32_t>(object.id)).Zeros(4).LE32(static_cast<std::uint32_t>(object.scopeId));
        out.LE16(static_cast<std::uint16_t>(object.linkedIds.size()));
        for (std::int32_t id : object.linkedIds) {
            out.LE32(static_cast<std::uint32_t>(id));
        }
        out.Zeros(1).LE16(3).Zeros(3).LE16(0);
        out.Zeros(version >= 15 ? 2 : 1);
        out.LE16(0);
        Items(out, object.faces);
        out.Zeros(1);
    }
    return out.bytes;
}

} // namespace ferrox::internal::test
