#pragma once

#include <span>

namespace ferrox::internal {

class CATSchema_SymbolProperty;

using CATRM_LinkSequence = std::span<const unsigned char>;

class CATRM_UnmarshallerHelper
{
public:
    // Reads a symbol property's link sequence: the referenced file's
    // document kind, location kind and stored path (kept byte for byte).
    static void ExtractFileInfo(const CATRM_LinkSequence& sequence, CATSchema_SymbolProperty& property);
};

} // namespace ferrox::internal
