#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "cgr/CATCGRSchema_Entities.h"
#include "cgr/CATRM_CGRDriverContext.h"
#include "cgr/CATRM_UVRSource.h"

namespace ferrox::internal {

// Reads the coded records of a tessellation payload by recursive descent:
// a code byte, then the body that the code's driver reads. A code without a
// driver consumes its byte only, leaves the target as it was and is counted
// in the context.
class CATRM_UVRParser
{
public:
    // One coded record into the target. With a position, the new entity is
    // saved there before its body is read (and marked as being read until
    // the body ends).
    static void DoPaste(CATRM_UVRSource& source, CATCGRSchema_EntityHandle& target, CATRM_CGRDriverContext& context,
                        const std::uint32_t* index);
    // A new representation whose child is one coded record; the target
    // takes it only once the body was read.
    static void Paste(CATRM_UVRSource& source, boost::intrusive_ptr<CATCGRSchema_Representation>& target,
                      CATRM_CGRDriverContext& context);
    // A slot that may repeat an entity: a flag, then a record read in place,
    // or a position (0xFFFFFFFF: not numbered) that names a saved entity or
    // is followed by the record that takes it.
    static void ReadSharedEntity(CATRM_UVRSource& source, CATCGRSchema_EntityHandle& target,
                                 CATRM_CGRDriverContext& context);
};

// The primitive sets of a polygonal representation: a count byte, then per
// set a kind byte, 1 a simple and 2 an extended set; any other kind leaves a
// null entry.
class CATRM_UVRPrimitiveSetParser
{
public:
    static std::vector<CATCGRSchema_EntityHandle> Parse(CATRM_UVRSource& source, CATRM_CGRDriverContext& context);
};

} // namespace ferrox::internal
