#pragma once

#include <memory>

#include "base/CATBase_ByteReader.h"

namespace ferrox::internal {

class CATRM_MarshalAtomicParser;
class CATSchema_MarshalledObject;

// Decodes the one marshalled object that ends a property stream: a storage
// property, a symbol property or a document property. An unknown class, or a
// storage property of a marshal version or type this reader does not know,
// gives null with a warning; data that ends early raises CATRM_InvalidSource.
class CATRM_Unmarshaller
{
public:
    static constexpr const char* StoragePropertyClass = "CATStorageProperty";
    static constexpr const char* DocumentPropertyClass = "CATDocumentProperty";

    static std::unique_ptr<CATSchema_MarshalledObject> Unmarshal(
        CATBase_ByteReader data, const std::shared_ptr<CATRM_MarshalAtomicParser>& parser);
};

} // namespace ferrox::internal
