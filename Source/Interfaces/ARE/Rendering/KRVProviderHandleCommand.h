#pragma once

// The binary part of the model tracker's commands
// "externalEdgeShader.setBoundingBoxProvider" and
// "externalEdgeShader.setImageProvider": the 8-byte handle (native byte order)
// of a callback the host registered through the C interface. Anything else in
// the binary part, a function address in particular, is refused.

#include "Pipelines/KRVJsonAndBinaryData.h"
#include "Rendering/KRVExternalRendering.h"

namespace KRV::ExternalRendering {

/// Sets the provider to the handle in `command`'s binary part. A command
/// without binary part throws CommandInternalProblem (702) "Called command
/// without binary part."; a part of another size than 8 bytes, or a handle that
/// is not registered as a callback of the provider's kind (0 never is), throws
/// CommandInvalidParameter (703, info "data :: provider handle"). On failure
/// the provider keeps its handle.
KW_EXPORT void setProviderHandle(BoundingBoxProvider& provider, const JsonAndBinaryDataCommandDescription& command);
KW_EXPORT void setProviderHandle(ImageProvider& provider, const JsonAndBinaryDataCommandDescription& command);

}  // namespace KRV::ExternalRendering
