#pragma once

#include <memory>
#include <span>

namespace ferrox::internal {

class CATSchema_MarshalledObject;

// A property stream: a byte-order code, three length-prefixed texts, a
// skipped run, then one marshalled object.
class CATRM_PropertyStreamReader
{
public:
    // The object, or null (with a warning) for an unsupported byte-order code
    // or an object this reader does not know.
    static std::unique_ptr<CATSchema_MarshalledObject> Read(std::span<const unsigned char> data);
    static std::unique_ptr<CATSchema_MarshalledObject> ReadStorageProperty(std::span<const unsigned char> data);
    static std::unique_ptr<CATSchema_MarshalledObject> ReadDocumentProperty(std::span<const unsigned char> data);
};

} // namespace ferrox::internal
