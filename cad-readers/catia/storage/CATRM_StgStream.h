#pragma once

#include "storage/CATRM_StgObject.h"
#include "storage/CATRM_StgObjectDataInfo.h"

namespace ferrox::internal {

// A stream of the storage tree. It records where its bytes lie in the file,
// not the bytes: CATRM_FileHelper gathers them when they are needed.
class CATRM_StgStream : public CATRM_StgObject
{
public:
    CATRM_StgStream(std::string name, CATRM_StgObjectDataInfo dataInfo)
        : CATRM_StgObject(std::move(name)), myDataInfo(std::move(dataInfo))
    {
    }

    void Accept(CATRM_StgObjectVisitor& visitor) const override;

    const CATRM_StgObjectDataInfo& DataInfo() const { return myDataInfo; }

private:
    CATRM_StgObjectDataInfo myDataInfo;
};

} // namespace ferrox::internal
