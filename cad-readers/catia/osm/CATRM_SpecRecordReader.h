#pragma once

#include <cstdint>
#include <optional>

#include "kit/Base/Base_ByteView.h"
#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

class CATRM_OSMReadersContext;

// Reads one record of a container's object section at the cursor: kind 0
// makes a plain object, kind 2 a literal, kind 3 an early object; any other
// kind makes none. The object is appended to the list once it is complete
// (an early object whose body is skipped, at once); a failing record
// appends nothing. From version 35 on every record that was read to its end
// closes with the same trailer, early records included.
class CATRM_SpecRecordReader
{
public:
    struct Result
    {
        unsigned char kind = 0;
        CATSchema_SpecObject* object = nullptr;
        // An early object whose body was left unread (light or white list).
        bool bodySkipped = false;
    };

    CATRM_SpecRecordReader(ferrox::Base_ByteView* view, CATRM_OSMReadersContext& context,
                           CATSchema_SpecObjectList& objects, bool light)
        : myView(view), myContext(context), myObjects(objects), myLight(light)
    {
    }

    Result ReadSpecRecord();
    // The tag of the record last read, once its identifier was read.
    std::optional<std::int32_t> Tag() const { return myTag; }

private:
    void ReadObjectHeader(CATSchema_SpecObject& object);
    void ReadOldHeader(CATSchema_SpecObject& object);
    void ReadNewHeader(CATSchema_SpecObject& object);
    void ReadOwnerLink(CATSchema_SpecObject& object);
    void ReadAttributeList(CATSchema_SpecObject& object, CATSchema_ObjectPool::Local& pool);
    std::unique_ptr<CATSchema_SpecObject> ReadEarly(bool& bodySkipped);
    std::unique_ptr<CATSchema_SpecAttributeEarly> ReadEarlyAttribute();
    void ReadTrailer();

    ferrox::Base_ByteView* myView;
    CATRM_OSMReadersContext& myContext;
    CATSchema_SpecObjectList& myObjects;
    bool myLight;
    std::optional<std::int32_t> myTag;
};

} // namespace ferrox::internal
