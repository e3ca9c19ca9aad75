#pragma once

namespace ferrox::internal {

class CATRM_StgStorage;
class CATRM_StgStream;

// Walks a storage tree: EnterStorage answers whether to visit the storage's
// children; LeaveStorage follows in every case.
class CATRM_StgObjectVisitor
{
public:
    virtual ~CATRM_StgObjectVisitor() = default;
    virtual bool EnterStorage(const CATRM_StgStorage& storage) = 0;
    virtual void LeaveStorage(const CATRM_StgStorage& storage) = 0;
    virtual void VisitStream(const CATRM_StgStream& stream) = 0;
};

} // namespace ferrox::internal
