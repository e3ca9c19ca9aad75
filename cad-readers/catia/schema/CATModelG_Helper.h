#pragma once

namespace ferrox::internal {

class CATSchema_SpecLink;
class CATSchema_SpecObject;

// Small lookups of the conversion. The namespace is reopened above (in the
// conversion's own folder) for the helpers that need the kit model.
namespace CATModelG_Helper {

// The target of an object link; null for any other link and for null.
CATSchema_SpecObject* GetSpecObjectFromLink(const CATSchema_SpecLink* link);

} // namespace CATModelG_Helper

} // namespace ferrox::internal
