#pragma once

#include <span>

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

class CATBase_Model;
class CATRM_CallBack;

// Reads a specification container: its header, the string table (indexed
// containers), the external links, the object records, and optionally the
// relation records and property lists, one of each per object record.
// Indexed containers ('X') carry a length per record: a record that fails to
// decode is dropped with a warning and the read goes on after it. Sequential
// containers carry none: there a decoding error ends the read. A broken
// container (its header, string table or a record length outside it) raises
// CATRM_InvalidSource; objects appended before an error stay in the list. Each
// read is noted, with its flags, in the container read log open on the
// calling thread.
class CATRM_OSMContainerReader
{
public:
    // light: in indexed containers skip early bodies and the relation
    // section; useWhiteList: skip the early bodies and relation records of
    // types not on the white list; readRelations: read the relation and
    // property sections at all.
    void SetFlags(bool light, bool useWhiteList, bool readRelations);
    void Read(std::span<const unsigned char> data, CATBase_Model& model, CATSchema_SpecObjectList& objects,
              CATRM_CallBack* observer);

private:
    bool myLight = false;
    bool myUseWhiteList = false;
    bool myReadRelations = true;
};

} // namespace ferrox::internal
