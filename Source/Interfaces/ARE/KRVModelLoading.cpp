/*
 * Connects the engine's model loader and writer to the SDK's IO system, translating URIs to paths
 * and carrying collected issues and errors back to the caller.
 */
#include "ARE/KRVModelLoading.h"

#include "ARE/AREException.h"
#include "ARE/AREModelLoader.h"
#include "Base/KRVException.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSPathUtils.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV {

ARE::Model loadModelFromURI(const std::string& uri, bool generateNormals,
                            const std::shared_ptr<BaseIOSystem>& ioSystem, InitIssueList& issues) {
  const VFS::URI parsed(uri);
  // Taken from the URI's path alone, so a query does not end up in the extension.
  const std::string extension = VFS::toLower(VFS::getExtension(parsed.getPath()));
  const ARE::LoadFlags flags = generateNormals ? ARE::LoadFlags::GenerateNormals : ARE::LoadFlags::None;
  const std::string path = getVFSContext()->getPhysicalPath(parsed);
  // Has to come before loadModel, whose first read is already checked against the origin.
  ioSystem->setOrigin(path);
  try {
    ARE::Model model = ARE::loadModel(path, ioSystem, flags, extension);
    // Reached on success only; when loading throws, the caller's list stays as it was.
    issues.append(ioSystem->getIssues());
    return model;
  } catch (const ARE::CouldNotLoadModel& e) {
    throw CouldNotLoadModelException(uri, e.reason);
  }
}

ARE::Model loadModelFromURI(const std::string& uri, bool generateNormals, InitIssueList& issues) {
  return loadModelFromURI(uri, generateNormals, std::make_shared<UnprotecedIOSystem>(getVFSContext()), issues);
}

void writeModelToURI(const ARE::Model& model, const std::string& uri, InitIssueList& issues) {
  auto io = std::make_shared<UnprotecedIOSystem>(getVFSContext());
  ARE::writeModel(model, uri, io);
  // Appended before the check below, so the caller receives the issues even when the write failed.
  issues.append(io->getIssues());
  // A failed write-back shows up in this list rather than as an exception from writeModel; the
  // message names the first target.
  if (!io->getFailedWrites().empty()) {
    throw ARE::CouldNotWriteModel(uri, "the data could not be written to " + io->getFailedWrites().front());
  }
}

}  // namespace KRV
