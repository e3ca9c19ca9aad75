#include "kit/Exchange/X3D_Writer.h"

#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "asset/Asset.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_AssetWriterBridge.h"
#include "kit/Exchange/Exchange_FormatLock.h"
#include "kit/Exchange/Exchange_TemporaryFolder.h"
#include "kit/Exchange/Exchange_WrittenCoordinates.h"
#include "registry/FileFormatRegistry.h"

namespace ferrox {

void X3D_Writer::Write(const ModelData_Model& model, const std::string& path) {
  Base_Helper::InitStatic();
  // From the model's unit to the one asked for, and from Z up to X3D's Y up:
  // a quarter turn about X taking +Z to +Y.
  const double scale = Base_Helper::UnitCoef(model.LengthUnit()) /
                       Base_Helper::UnitCoef(myParameters.LengthUnit().value_or(model.LengthUnit()));
  gp_Trsf outer;
  outer.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), -M_PI / 2);
  gp_Trsf scaling;
  scaling.SetScale(gp_Pnt(0, 0, 0), scale);
  outer.Multiply(scaling);
  Exchange_WrittenCoordinates::Check(model, myParameters.PreferredLOD(), outer);
  // The bridge meshes B-rep parts and feeds providers: outside the lock.
  tsnx::Asset asset;
  if (Exchange_AssetWriterBridge::Fill(model, myParameters.PreferredLOD(), outer, asset) == 0) {
    throw Base_Exception("nothing to write: the model holds no shape");
  }
  Exchange_TemporaryFolder folder(path);
  const std::string directory = folder.Path().substr(0, folder.Path().rfind('/'));
  // The optimiser names the document after a stem with its own extension;
  // it is renamed to the target's name before the folder is committed.
  const char* const stem = ".ferrox-x3d-document";
  {
    std::lock_guard<std::mutex> lock(Exchange_FormatLock::Mutex());
    tsnx::registerFileFormats();
    tsnx::IFileFormat* format = tsnx::findFileFormatByExtension("file.x3d");
    if (format == nullptr) {
      throw Base_Exception("the optimiser has no X3D writer");
    }
    const tsn::Status status = tsnx::exportAsset(*format, asset, directory, stem, ".x3d", nullptr);
    if (!status.ok()) {
      throw Base_Exception(Base_UTF16String("the X3D writer failed: ") + status.message());
    }
  }
  const std::string written = directory + "/" + stem + ".x3d";
  if (std::rename(written.c_str(), folder.Path().c_str()) != 0) {
    throw Base_Exception(Base_UTF16String("cannot rename ") + written + ": " + std::strerror(errno));
  }
  folder.Commit();
}

}  // namespace ferrox
