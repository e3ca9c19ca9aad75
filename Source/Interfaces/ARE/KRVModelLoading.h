#pragma once

// Loading models from URIs into render-engine model roots, and writing them
// to URIs, through the SDK's model IO system.

#include <memory>
#include <string>

#include "ARE/AREModel.h"
#include "ARE/KRVModelIOSystem.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"

namespace KRV {

/// Loads the model file the URI names (the lower-cased extension picks the
/// loader: "binary" for the engine's binary folder, Assimp otherwise). Throws
/// CouldNotLoadModelException naming the URI; exceptions of the IO system
/// (IssueException 300 for a file that cannot be read) pass unchanged.
KW_EXPORT ARE::Model loadModelFromURI(const std::string& uri, bool generateNormals,
                                      const std::shared_ptr<BaseIOSystem>& ioSystem, InitIssueList& issues);

/// The same through a new IO system on the process-wide context.
KW_EXPORT ARE::Model loadModelFromURI(const std::string& uri, bool generateNormals, InitIssueList& issues);

/// Writes the model in the format of the URI's extension. Throws the
/// writer's exceptions, and ARE::CouldNotWriteModel naming the URI when the
/// data could not be written to it.
KW_EXPORT void writeModelToURI(const ARE::Model& model, const std::string& uri, InitIssueList& issues);

}  // namespace KRV
