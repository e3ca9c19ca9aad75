#pragma once

namespace ferrox::internal {

class CATSchema_SpecLink;
class CATSchema_SpecObject;

// A namespace, reopened by the model conversion for its body helpers.
namespace CATModelG_Helper {

// The target of an object link; null for any other link and for null.
CATSchema_SpecObject* GetSpecObjectFromLink(const CATSchema_SpecLink* link);

} // namespace CATModelG_Helper

} // namespace ferrox::internal
