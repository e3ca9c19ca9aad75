#include "KitReaders.h"

// Each reader class is made only when the kit of this build has it: the kit
// gains its readers format by format, and a file whose reader class is not in
// the kit is refused when it is read.

#include "kit/Base/Base_LengthUnit.h"
#if __has_include("kit/Exchange/JT_Reader.h")
#include "kit/Exchange/JT_Reader.h"
#define ORV_HAS_JT_READER 1
#endif
#if __has_include("kit/Exchange/STEP_Reader.h")
#include "kit/Exchange/STEP_Reader.h"
#define ORV_HAS_STEP_READER 1
#endif
#if __has_include("kit/Exchange/IGES_Reader.h")
#include "kit/Exchange/IGES_Reader.h"
#define ORV_HAS_IGES_READER 1
#endif
#if __has_include("kit/Exchange/FBX_Reader.h")
#include "kit/Exchange/FBX_Reader.h"
#define ORV_HAS_FBX_READER 1
#endif
#if __has_include("kit/Exchange/GLTF_Reader.h")
#include "kit/Exchange/GLTF_Reader.h"
#define ORV_HAS_GLTF_READER 1
#endif
#if __has_include("kit/Exchange/OBJ_Reader.h")
#include "kit/Exchange/OBJ_Reader.h"
#define ORV_HAS_OBJ_READER 1
#endif
#if __has_include("kit/Exchange/PLY_Reader.h")
#include "kit/Exchange/PLY_Reader.h"
#define ORV_HAS_PLY_READER 1
#endif
#if __has_include("kit/Exchange/STL_Reader.h")
#include "kit/Exchange/STL_Reader.h"
#define ORV_HAS_STL_READER 1
#endif
#if __has_include("kit/Exchange/VRML_Reader.h")
#include "kit/Exchange/VRML_Reader.h"
#define ORV_HAS_VRML_READER 1
#endif
#if __has_include("kit/Exchange/X3D_Reader.h")
#include "kit/Exchange/X3D_Reader.h"
#define ORV_HAS_X3D_READER 1
#endif
#if __has_include("kit/Exchange/U3D_Reader.h")
#include "kit/Exchange/U3D_Reader.h"
#define ORV_HAS_U3D_READER 1
#endif
#if __has_include("kit/Exchange/Collada_Reader.h")
#include "kit/Exchange/Collada_Reader.h"
#define ORV_HAS_COLLADA_READER 1
#endif
#if __has_include("kit/Exchange/DXF_Reader.h")
#include "kit/Exchange/DXF_Reader.h"
#define ORV_HAS_DXF_READER 1
#endif
#if __has_include("kit/Exchange/CAT_Reader.h")
#include "kit/Exchange/CAT_Reader.h"
#define ORV_HAS_CAT_READER 1
#endif
#if __has_include("kit/Exchange/DS3DXML_Reader.h")
#include "kit/Exchange/DS3DXML_Reader.h"
#define ORV_HAS_DS3DXML_READER 1
#endif
#if __has_include("kit/Exchange/Creo_Reader.h")
#include "kit/Exchange/Creo_Reader.h"
#define ORV_HAS_CREO_READER 1
#endif
#if __has_include("kit/Exchange/NX_Reader.h")
#include "kit/Exchange/NX_Reader.h"
#define ORV_HAS_NX_READER 1
#endif
#if __has_include("kit/Exchange/SLD_Reader.h")
#include "kit/Exchange/SLD_Reader.h"
#define ORV_HAS_SLD_READER 1
#endif
#if __has_include("kit/Exchange/INV_Reader.h")
#include "kit/Exchange/INV_Reader.h"
#define ORV_HAS_INV_READER 1
#endif

namespace orv {
namespace {

template <typename Reader>
KitPointer<ferrox::Base_Reader> configured(KitPointer<Reader> reader) {
  reader->Parameters().SetReadPMI(true);
  reader->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
  return KitPointer<ferrox::Base_Reader>(reader.release());
}

} // namespace

KitPointer<ferrox::Base_Reader> createKitReader(const std::string& className) {
#ifdef ORV_HAS_JT_READER
  if (className == "JT_Reader") {
    auto reader = makeKitObject<ferrox::JT_Reader>();
    reader->Parameters().SetReadPMI(true);
    reader->Parameters().SetDelayedConversion(true);
    return KitPointer<ferrox::Base_Reader>(reader.release());
  }
#endif
#ifdef ORV_HAS_STEP_READER
  if (className == "STEP_Reader") {
    ferrox::STEP_ReaderParameters parameters;
    parameters.SetReadPMI(true);
    parameters.SetLengthUnit(ferrox::Base_LU_Meters);
    parameters.SetPreferredBRepRepresentationType(1);
    return KitPointer<ferrox::Base_Reader>(makeKitObject<ferrox::STEP_Reader>(parameters).release());
  }
#endif
#ifdef ORV_HAS_IGES_READER
  if (className == "IGES_Reader") return configured(makeKitObject<ferrox::IGES_Reader>());
#endif
#ifdef ORV_HAS_FBX_READER
  if (className == "FBX_Reader") return configured(makeKitObject<ferrox::FBX_Reader>());
#endif
#ifdef ORV_HAS_GLTF_READER
  if (className == "GLTF_Reader") return configured(makeKitObject<ferrox::GLTF_Reader>());
#endif
#ifdef ORV_HAS_OBJ_READER
  if (className == "OBJ_Reader") return configured(makeKitObject<ferrox::OBJ_Reader>());
#endif
#ifdef ORV_HAS_PLY_READER
  if (className == "PLY_Reader") return configured(makeKitObject<ferrox::PLY_Reader>());
#endif
#ifdef ORV_HAS_STL_READER
  if (className == "STL_Reader") return configured(makeKitObject<ferrox::STL_Reader>());
#endif
#ifdef ORV_HAS_VRML_READER
  if (className == "VRML_Reader") return configured(makeKitObject<ferrox::VRML_Reader>());
#endif
#ifdef ORV_HAS_X3D_READER
  if (className == "X3D_Reader") return configured(makeKitObject<ferrox::X3D_Reader>());
#endif
#ifdef ORV_HAS_U3D_READER
  if (className == "U3D_Reader") return configured(makeKitObject<ferrox::U3D_Reader>());
#endif
#ifdef ORV_HAS_COLLADA_READER
  if (className == "Collada_Reader") return configured(makeKitObject<ferrox::Collada_Reader>());
#endif
#ifdef ORV_HAS_DXF_READER
  if (className == "DXF_Reader") return configured(makeKitObject<ferrox::DXF_Reader>());
#endif
#ifdef ORV_HAS_CAT_READER
  if (className == "CAT_Reader") return configured(makeKitObject<ferrox::CAT_Reader>());
#endif
#ifdef ORV_HAS_DS3DXML_READER
  if (className == "DS3DXML_Reader") return configured(makeKitObject<ferrox::DS3DXML_Reader>());
#endif
#ifdef ORV_HAS_CREO_READER
  if (className == "Creo_Reader") return configured(makeKitObject<ferrox::Creo_Reader>());
#endif
#ifdef ORV_HAS_NX_READER
  if (className == "NX_Reader") return configured(makeKitObject<ferrox::NX_Reader>());
#endif
#ifdef ORV_HAS_SLD_READER
  if (className == "SLD_Reader") return configured(makeKitObject<ferrox::SLD_Reader>());
#endif
#ifdef ORV_HAS_INV_READER
  if (className == "INV_Reader") return configured(makeKitObject<ferrox::INV_Reader>());
#endif
  return {};
}

} // namespace orv
