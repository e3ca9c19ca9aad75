#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ferrox::internal {

// An object of a specification container: its tag, type name and name.
class CATSchema_SpecObject
{
public:
    virtual ~CATSchema_SpecObject() = default;
    std::int32_t tag = 0;
    std::string typeName;
    std::string name;
};

using CATSchema_SpecObjectList = std::vector<std::unique_ptr<CATSchema_SpecObject>>;

} // namespace ferrox::internal
