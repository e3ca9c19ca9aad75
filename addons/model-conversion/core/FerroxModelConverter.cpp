/*
 * Converts a CAD file by running the kit's reader, mesher and writer in turn over two model
 * members. The calls must come in the order read, process, write: read fills model, process meshes
 * it if needed and hands it to outputModel, and write transfers outputModel. The quality level
 * must be set before process, since it steers the meshing there and the writer's level of detail
 * later. Failures that this code detects leave as std::runtime_error with the path or extension in
 * most messages.
 */
#include "FerroxModelConverter.h"

#include <fstream>
#include <iostream>
#include <stdexcept>

#include "ConversionSettings.h"
#include "KitErrorCapture.h"
#include "KitReaders.h"
#include "KitWriters.h"
#include "ModelStatsCreator.h"
#include "NormalizedExtension.h"
#include "kit/Base/BaseError_UnexpectedProcessExit.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"

namespace orv {

FerroxModelConverter::FerroxModelConverter()
    : model(ferrox::Base_UTF16String()), outputModel(ferrox::Base_UTF16String()) {
  // These lists only describe what is on offer. Reading and writing go by readerFor and writerFor,
  // so a new format needs its row there too.
  inputExtensions = {".jt",  ".stp",  ".step",   ".iges",   ".igs",        ".fbx",     ".glb",
                     ".obj", ".ply",  ".stl",    ".wrl",    ".vrml",       ".x3d",     ".u3d",
                     ".dae", ".ipt",  ".iam",    ".prt.*",  ".asm.*",      ".catproduct", ".catpart",
                     ".cgr", ".3dxml", ".prt",   ".sldasm", ".sldprt"};
  outputExtensions = {".jt", ".obj", ".glb", ".fbx", ".x3d"};
}

void FerroxModelConverter::read(const std::string& inputPath) {
  // process adds to these counts instead of setting them, so without the reset a second conversion
  // would report the first one's figures as well.
  stats.triangleCount = 0;
  stats.partCount = 0;
  stats.instanceCount = 0;
  stats.assemblyCount = 0;
  stats.convertedMetric = "unknown";

  // The metric was set to "unknown" above, so an extension without a reader does not leave the
  // previous file's metric behind.
  const std::string extension = normalizedExtension(inputPath);
  const auto choice = readerFor(extension);
  if (!choice) throw std::runtime_error("No importer available for extension:" + extension);
  stats.convertedMetric = choice->convertedMetric;

  const KitPointer<ferrox::Base_Reader> reader = createKitReader(choice->className);
  // ReadFile's answer is not examined: the transfer decides. Why the kit
  // refused the file, as it logged it, joins the transfer's failure.
  const KitErrorCapture refusal;
  // Handlers are tried in order, so the one for the process exit stands before the general one and
  // can print the exit code.
  try {
    reader->ReadFile(ferrox::Base_UTF16String(inputPath));
  } catch (const ferrox::BaseError_UnexpectedProcessExit& error) {
    std::cout << "Error: unexpected process exit with code " << error.ExitCode() << std::endl;
    throw std::runtime_error("Failed to read:" + inputPath);
  } catch (const ferrox::Base_Exception& error) {
    std::cout << "Error: " << error.What().ToUTF8().Data() << std::endl;
    throw std::runtime_error("Failed to read:" + inputPath);
  }
  // This call is outside the try block, so a kit exception thrown here reaches the caller
  // unchanged. The capture is still open and covers errors logged by ReadFile and by Transfer.
  if (!reader->Transfer(model)) {
    throw std::runtime_error("Failed to transfer model:" + inputPath +
                             (refusal.Last().empty() ? std::string() : ": " + refusal.Last()));
  }
}

bool FerroxModelConverter::needsMeshing() const {
  // Counts into a local object, because counting into the stats member would make process add the
  // same model twice.
  ModelStats counted;
  addModelStats(model, counted);
  return counted.bRepCount > 0 && counted.triangleCount == 0;
}

void FerroxModelConverter::mesh(const ferrox::ModelAlgo_BRepMesherParameters& parameters) {
  ferrox::ModelAlgo_BRepMesher(parameters).Compute(model, true);
}

void FerroxModelConverter::process() {
  // Level 3 meshes with granularity 1, the same as level 1; only level 2 asks for 2.
  if (needsMeshing()) mesh(ferrox::ModelAlgo_BRepMesherParameters(meshGranularity(qualityLevel), true));
  // Must follow the meshing, so that the writer's model includes the new triangles, and the count
  // comes last for the same reason.
  outputModel = model;
  addModelStats(outputModel, stats);
}

KitPointer<ferrox::Base_Writer> FerroxModelConverter::createWriter(const std::string& extension,
                                                                   unsigned lod) {
  const auto className = writerFor(extension);
  // Thrown before any writer is made, so an unsupported output extension is noticed only after
  // reading and processing are done.
  if (!className) throw std::runtime_error("No exporter available for extension:" + extension);
  return createKitWriter(*className, lod);
}

void FerroxModelConverter::write(const std::string& outputPath) {
  const KitPointer<ferrox::Base_Writer> writer =
      createWriter(normalizedExtension(outputPath), preferredLOD(qualityLevel));
  if (!writer->Transfer(outputModel)) throw std::runtime_error("Failed to transfer model data to specified format");
  if (!writer->WriteFile(ferrox::Base_UTF16String(outputPath)))
    throw std::runtime_error("Failed to write the file " + outputPath);
  // Opens the result for reading as a second check, so a writer that reports success without
  // leaving a readable file still fails the conversion.
  if (!std::ifstream(outputPath, std::ios::binary).is_open()) {
    std::cout << "Could not write file.." << outputPath << std::endl;
    throw std::runtime_error("Failed to write the file (verify) " + outputPath);
  }
}

} // namespace orv
