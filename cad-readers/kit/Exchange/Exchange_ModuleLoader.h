#pragma once

#include <string>

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Exchange_MeshFormatInterface.h"
#include "kit/Exchange/Exchange_ModuleInterface.h"
#include "kit/Exchange/Exchange_StepModuleInterface.h"

namespace ferrox {

// Loads modules by their fixed file names from the kit core's own folder
// (found with dladdr), once per process and file (never unloaded): the
// reader modules, the mesh format module libFerroxMeshFormats.so and the
// STEP module libFerroxSTEP.so. No
// path comes from input or from the environment.
class FERROX_EXPORT Exchange_ModuleLoader {
public:
  // The module of the file name in the kit core's folder. Throws
  // Base_Exception "<className>: the reader module <file> is not installed
  // beside libFerroxCore.so", or "... was built for another kit core
  // (<version>)". A refusal is remembered like a success.
  static const Exchange_ReaderModule& Load(const std::string& fileName, const std::string& className);

  // The same from the given folder (the tests' modules); not remembered.
  static const Exchange_ReaderModule& LoadFrom(const std::string& folder, const std::string& fileName,
                                              const std::string& className);

  // The mesh format module, libFerroxMeshFormats.so in the kit core's
  // folder, for the public class className. Throws Base_Exception
  // "<className>: the mesh format module libFerroxMeshFormats.so is not
  // installed beside libFerroxCore.so", or "... was built for another kit
  // core (<version>)". A refusal is remembered like a success.
  static const Exchange_MeshFormatModule& LoadMeshFormats(const std::string& className);

  // The same from the given folder and file (the tests'); not remembered.
  static const Exchange_MeshFormatModule& LoadMeshFormatsFrom(const std::string& folder, const std::string& fileName,
                                                             const std::string& className);

  // The STEP module, libFerroxSTEP.so in the kit core's folder, for the
  // public class className. Throws Base_Exception "<className>: the STEP
  // module libFerroxSTEP.so is not installed beside libFerroxCore.so", or
  // "... was built for another kit core (<version>)". A refusal is
  // remembered like a success.
  static const Exchange_StepModule& LoadStep(const std::string& className);

  // The same from the given folder and file (the tests'); not remembered.
  static const Exchange_StepModule& LoadStepFrom(const std::string& folder, const std::string& fileName,
                                                const std::string& className);

  // The folder libFerroxCore.so was loaded from.
  static std::string CoreFolder();
};

}  // namespace ferrox
