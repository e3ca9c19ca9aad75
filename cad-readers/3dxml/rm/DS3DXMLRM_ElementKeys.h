#pragma once

namespace ferrox::internal {

// Element names and xsi:type values under which the drivers of the view
// property, the representation image and the material domain instance are
// registered: the class name after its prefix, as for the other elements.
// Kept in one place so that what real files write can correct them here.
inline constexpr const char* DefaultViewPropertyKey = "DefaultViewProperty";
inline constexpr const char* CATRepresentationImageKey = "CATRepresentationImage";
inline constexpr const char* MaterialDomainInstanceKey = "MaterialDomainInstance";

}  // namespace ferrox::internal

namespace ferrox::internal {

// The "C_Role" texts of a material connection's relations: the one naming
// the material reference, and the one naming the entities it applies to.
inline constexpr const char* MaterialRoleName = "CATMaterialReferenceLink";
inline constexpr const char* MaterialTargetRoleName = "CATMaterialTargetLink";

}  // namespace ferrox::internal
