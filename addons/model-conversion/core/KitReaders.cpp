/*
 * Builds a reader from its class name, sets its parameters while the concrete type is still known,
 * and returns it as a Base_Reader. Most formats share one set of settings through configured,
 * while JT and STEP have their own branches. The names must match those in readerFor's table,
 * because FerroxModelConverter looks up the name there and passes it here.
 */
#include "KitReaders.h"

#include "kit/Base/Base_LengthUnit.h"
#include "kit/Exchange/JT_Reader.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/Exchange/IGES_Reader.h"
#include "kit/Exchange/FBX_Reader.h"
#include "kit/Exchange/GLTF_Reader.h"
#include "kit/Exchange/OBJ_Reader.h"
#include "kit/Exchange/PLY_Reader.h"
#include "kit/Exchange/STL_Reader.h"
#include "kit/Exchange/VRML_Reader.h"
#include "kit/Exchange/X3D_Reader.h"
#include "kit/Exchange/U3D_Reader.h"
#include "kit/Exchange/Collada_Reader.h"
#include "kit/Exchange/DXF_Reader.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/Exchange/DS3DXML_Reader.h"
#include "kit/Exchange/Creo_Reader.h"
#include "kit/Exchange/NX_Reader.h"
#include "kit/Exchange/SLD_Reader.h"
#include "kit/Exchange/INV_Reader.h"

namespace orv {
namespace {

// Works for a reader whose Parameters() offers both setters. It takes ownership, so the reader is
// freed if a setter throws.
template <typename Reader>
KitPointer<ferrox::Base_Reader> configured(KitPointer<Reader> reader) {
  reader->Parameters().SetReadPMI(true);
  // Also applies to readers whose metric readerFor lists as "unknown", such as OBJ_Reader; that
  // label does not change the setting.
  reader->Parameters().SetLengthUnit(ferrox::Base_LU_Meters);
  // KitDeleter has no type of its own, so the base pointer frees through the same allocator as the
  // concrete one.
  return KitPointer<ferrox::Base_Reader>(reader.release());
}

} // namespace

KitPointer<ferrox::Base_Reader> createKitReader(const std::string& className) {
  if (className == "JT_Reader") {
    // Does not go through configured, because that would set a length unit, which this branch
    // leaves alone.
    auto reader = makeKitObject<ferrox::JT_Reader>();
    reader->Parameters().SetReadPMI(true);
    reader->Parameters().SetDelayedConversion(true);
    return KitPointer<ferrox::Base_Reader>(reader.release());
  }
  if (className == "STEP_Reader") {
    // STEP parameters are filled in first and given to the constructor, unlike the other readers,
    // which are changed after they are made.
    ferrox::STEP_ReaderParameters parameters;
    parameters.SetReadPMI(true);
    parameters.SetLengthUnit(ferrox::Base_LU_Meters);
    parameters.SetPreferredBRepRepresentationType(1);
    return KitPointer<ferrox::Base_Reader>(makeKitObject<ferrox::STEP_Reader>(parameters).release());
  }
  if (className == "IGES_Reader") return configured(makeKitObject<ferrox::IGES_Reader>());
  if (className == "FBX_Reader") return configured(makeKitObject<ferrox::FBX_Reader>());
  if (className == "GLTF_Reader") return configured(makeKitObject<ferrox::GLTF_Reader>());
  if (className == "OBJ_Reader") return configured(makeKitObject<ferrox::OBJ_Reader>());
  if (className == "PLY_Reader") return configured(makeKitObject<ferrox::PLY_Reader>());
  if (className == "STL_Reader") return configured(makeKitObject<ferrox::STL_Reader>());
  if (className == "VRML_Reader") return configured(makeKitObject<ferrox::VRML_Reader>());
  if (className == "X3D_Reader") return configured(makeKitObject<ferrox::X3D_Reader>());
  if (className == "U3D_Reader") return configured(makeKitObject<ferrox::U3D_Reader>());
  if (className == "Collada_Reader") return configured(makeKitObject<ferrox::Collada_Reader>());
  if (className == "DXF_Reader") return configured(makeKitObject<ferrox::DXF_Reader>());
  if (className == "CAT_Reader") return configured(makeKitObject<ferrox::CAT_Reader>());
  if (className == "DS3DXML_Reader") return configured(makeKitObject<ferrox::DS3DXML_Reader>());
  if (className == "Creo_Reader") return configured(makeKitObject<ferrox::Creo_Reader>());
  if (className == "NX_Reader") return configured(makeKitObject<ferrox::NX_Reader>());
  if (className == "SLD_Reader") return configured(makeKitObject<ferrox::SLD_Reader>());
  if (className == "INV_Reader") return configured(makeKitObject<ferrox::INV_Reader>());
  // The read step uses the returned pointer without testing it, so every class name in readerFor
  // needs a branch above.
  return {};
}

} // namespace orv
