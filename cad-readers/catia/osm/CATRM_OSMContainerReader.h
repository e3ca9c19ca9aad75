#pragma once

#include <span>

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

class CATBase_Model;
class CATRM_CallBack;

// Reads a specification container into specification objects. This build
// checks the container's mark and reads no object. Each read is noted, with
// its flags, in the container read log open on the calling thread.
class CATRM_OSMContainerReader
{
public:
    // Skip the trailing relation section by its length; apply the white list
    // to relations; handle the relation section at all.
    void SetFlags(bool light, bool useWhiteList, bool readRelations);
    void Read(std::span<const unsigned char> data, CATBase_Model& model, CATSchema_SpecObjectList& objects,
              CATRM_CallBack* observer);

private:
    bool myLight = false;
    bool myUseWhiteList = false;
    bool myReadRelations = false;
};

} // namespace ferrox::internal
