/*
 * Builds a writer from the class name that writerFor chose and sets its parameters before handing
 * it over as a Base_Writer. Each format has its own branch because the settings differ. The
 * preferred level of detail reaches only the OBJ and GLTF writers; for the others the argument has
 * no effect.
 */
#include "KitWriters.h"

#include "kit/Base/Base_LengthUnit.h"
#include "kit/Exchange/OBJ_Writer.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/Exchange/JT_Writer.h"
#include "kit/Exchange/FBX_Writer.h"
#include "kit/Exchange/X3D_Writer.h"

namespace orv {

KitPointer<ferrox::Base_Writer> createKitWriter(const std::string& className, unsigned preferredLOD) {
  if (className == "OBJ_Writer") {
    auto writer = makeKitObject<ferrox::OBJ_Writer>();
    // No length unit is set in this branch, unlike the other four.
    writer->Parameters().SetPreferredLOD(preferredLOD);
    writer->Parameters().SetToGenerateMtlFile(true);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
  if (className == "GLTF_Writer") {
    auto writer = makeKitObject<ferrox::GLTF_Writer>();
    writer->Parameters().SetUseDracoCompression(false);
    writer->Parameters().SetPreferredLOD(preferredLOD);
    writer->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
  if (className == "JT_Writer") {
    auto writer = makeKitObject<ferrox::JT_Writer>();
    writer->Parameters().SetSaveBRepRepresentation(false);
    // JT takes two units, one for the polygons and one for the file, and both are set to metres so
    // that they agree.
    writer->Parameters().SetPolyRepresentationUnit(ferrox::Base_LU_Meters);
    writer->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
  if (className == "FBX_Writer") {
    auto writer = makeKitObject<ferrox::FBX_Writer>();
    writer->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
    writer->Parameters().SetIsText(false);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
  if (className == "X3D_Writer") {
    auto writer = makeKitObject<ferrox::X3D_Writer>();
    writer->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
  // A name added to writerFor needs a branch above, because write uses the pointer without testing
  // it.
  return {};
}

} // namespace orv
