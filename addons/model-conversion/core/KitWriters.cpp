#include "KitWriters.h"

// Each writer class is made only when the kit of this build has it; a file
// whose writer class is not in the kit is refused when it is written.

#include "kit/Base/Base_LengthUnit.h"
#if __has_include("kit/Exchange/OBJ_Writer.h")
#include "kit/Exchange/OBJ_Writer.h"
#define ORV_HAS_OBJ_WRITER 1
#endif
#if __has_include("kit/Exchange/GLTF_Writer.h")
#include "kit/Exchange/GLTF_Writer.h"
#define ORV_HAS_GLTF_WRITER 1
#endif
#if __has_include("kit/Exchange/JT_Writer.h")
#include "kit/Exchange/JT_Writer.h"
#define ORV_HAS_JT_WRITER 1
#endif
#if __has_include("kit/Exchange/FBX_Writer.h")
#include "kit/Exchange/FBX_Writer.h"
#define ORV_HAS_FBX_WRITER 1
#endif
#if __has_include("kit/Exchange/X3D_Writer.h")
#include "kit/Exchange/X3D_Writer.h"
#define ORV_HAS_X3D_WRITER 1
#endif

namespace orv {

KitPointer<ferrox::Base_Writer> createKitWriter(const std::string& className, unsigned preferredLOD) {
  (void)preferredLOD;
#ifdef ORV_HAS_OBJ_WRITER
  if (className == "OBJ_Writer") {
    auto writer = makeKitObject<ferrox::OBJ_Writer>();
    writer->Parameters().SetPreferredLOD(preferredLOD);
    writer->Parameters().SetToGenerateMtlFile(true);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
#endif
#ifdef ORV_HAS_GLTF_WRITER
  if (className == "GLTF_Writer") {
    auto writer = makeKitObject<ferrox::GLTF_Writer>();
    writer->Parameters().SetUseDracoCompression(false);
    writer->Parameters().SetPreferredLOD(preferredLOD);
    writer->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
#endif
#ifdef ORV_HAS_JT_WRITER
  if (className == "JT_Writer") {
    auto writer = makeKitObject<ferrox::JT_Writer>();
    writer->Parameters().SetSaveBRepRepresentation(false);
    writer->Parameters().SetPolyRepresentationUnit(ferrox::Base_LU_Meters);
    writer->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
#endif
#ifdef ORV_HAS_FBX_WRITER
  if (className == "FBX_Writer") {
    auto writer = makeKitObject<ferrox::FBX_Writer>();
    writer->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
    writer->Parameters().SetIsText(false);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
#endif
#ifdef ORV_HAS_X3D_WRITER
  if (className == "X3D_Writer") {
    auto writer = makeKitObject<ferrox::X3D_Writer>();
    writer->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
    return KitPointer<ferrox::Base_Writer>(writer.release());
  }
#endif
  return {};
}

} // namespace orv
