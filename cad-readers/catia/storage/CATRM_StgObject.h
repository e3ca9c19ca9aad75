#pragma once

#include <string>

namespace ferrox::internal {

class CATRM_StgObjectVisitor;

// A node of the storage tree: a storage or a stream, with its UTF-8 name.
class CATRM_StgObject
{
public:
    explicit CATRM_StgObject(std::string name) : myName(std::move(name)) {}
    virtual ~CATRM_StgObject() = default;
    CATRM_StgObject(const CATRM_StgObject&) = delete;
    CATRM_StgObject& operator=(const CATRM_StgObject&) = delete;

    virtual void Accept(CATRM_StgObjectVisitor& visitor) const = 0;

    const std::string& Name() const { return myName; }

private:
    std::string myName;
};

} // namespace ferrox::internal
