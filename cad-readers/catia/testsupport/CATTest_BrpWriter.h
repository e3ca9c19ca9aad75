/*
 * Holds a graph as plain lists that the caller fills and Write turns into bytes; ids are the
 * caller's own.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace ferrox::internal::test {

// Writes "CATMFBRP" B-rep graph containers of versions 11 to 17.
class CATTest_BrpWriter
{
public:
    struct Item
    {
        std::uint16_t kind = 4;
        // Written only when kind is 4.
        std::uint32_t id = 0;
    };
    struct Scope
    {
        std::int32_t id = 0;
        bool hasFeature = true;
        std::int32_t featureTag = 0;
        std::vector<std::int32_t> objectIds;
        std::vector<Item> bodies;
        std::vector<std::int32_t> subScopeIds;
    };
    struct Object
    {
        std::int32_t id = 0;
        std::int32_t scopeId = 0;
        std::vector<std::int32_t> linkedIds;
        std::vector<Item> faces;
    };

    std::uint8_t version = 16;
    std::vector<Scope> scopes;
    std::vector<Object> objects;
    // Negative takes the count from scopes. It is 64 bits wide so that any 32-bit count can be
    // forced, 0 included.
    std::int64_t scopeCountOverride = -1;

    std::vector<unsigned char> Write() const;
};

} // namespace ferrox::internal::test
