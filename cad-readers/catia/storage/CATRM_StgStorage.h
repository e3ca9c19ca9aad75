#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "storage/CATRM_StgObject.h"

namespace ferrox::internal {

class CATRM_StgStream;

// A storage of the tree: its children in the order its record lists them.
class CATRM_StgStorage : public CATRM_StgObject
{
public:
    using CATRM_StgObject::CATRM_StgObject;

    void Accept(CATRM_StgObjectVisitor& visitor) const override;

    void AddChild(std::unique_ptr<CATRM_StgObject> child) { myChildren.push_back(std::move(child)); }
    const std::vector<std::unique_ptr<CATRM_StgObject>>& Children() const { return myChildren; }

    // The first child of that name when it is a stream; null when there is
    // none or the first child of that name is a storage.
    const CATRM_StgStream* FindStream(std::string_view name) const;
    // FindStream, raising "Missing stream <name> in storage <name>" for null.
    const CATRM_StgStream& GetStream(std::string_view name) const;
    // The first child of that name when it is a storage, else null.
    const CATRM_StgStorage* FindStorage(std::string_view name) const;

private:
    std::vector<std::unique_ptr<CATRM_StgObject>> myChildren;
};

} // namespace ferrox::internal
