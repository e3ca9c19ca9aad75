#pragma once

// The JSON and JSON-plus-binary commands of a model-tracker node. The node
// forwards every command its worker does not handle itself to the two entry
// functions; they try their groups in a fixed order, each by exact name, and
// give up with CommandNotSupported (701, info "processJsonCommand") so that
// the node can hand the command to its base handling.
//
// Configuration commands change `config` in place without a lock and only
// after their parameter was read completely; pipeline commands are
// operations of the ModelTrackerPipelineAsync, each under its mutex.
//
// Answers that carry warnings are InitIssueList::toJson: null without issues,
// otherwise {"warnings": [...]}; "addModel" and "addModelData" add
// "addedModel" / "addedModels" to it (an object then in any case).

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "Pipelines/KRVJsonAndBinaryData.h"
#include "Pipelines/KRVJsonCommandDescription.h"

namespace KRV {

class ModelTrackerPipelineAsync;

namespace ModelTrackerHelper {

/// Entry of the JSON commands: tries processJsonCommandConfigAndSLAM,
/// processJsonCommandConfig, processJsonCommandPipeline (with
/// `config.metric`) and processJsonCommandConfigAndPipeline in this order.
/// Only CommandNotSupported of a group makes it try the next one; every other
/// exception passes unchanged. Throws CommandNotSupported("processJsonCommand")
/// when no group knows the name.
/// `slamExtrinsic` is the node's last "slamExtrinsic" input, its translation
/// already in model units.
KW_EXPORT Json::Value processJsonCommand(ModelTrackerConfig& config, ModelTrackerPipelineAsync& pipeline,
                                         const EuclideanTransform& slamExtrinsic,
                                         const JsonCommandDescription& command);

/// Entry of the JSON-plus-binary commands: tries the binary
/// processJsonCommandPipeline, then, with `useExternalEdgeShader` only, the
/// binary processJsonCommandConfig; throws
/// CommandNotSupported("processJsonCommand") when neither knows the name.
KW_EXPORT JsonAndBinaryData processJsonAndBinaryCommand(ModelTrackerPipelineAsync& pipeline, float metric,
                                                        bool useExternalEdgeShader,
                                                        const JsonAndBinaryDataCommandDescription& command);

// ---- the groups; each throws CommandNotSupported with its own name as info
// ---- for a command it does not know.

/// "setGlobalObjectPose": "initPose" := slamExtrinsic * pose (the given pose
/// applied first), always marked valid. Answers the reader's issues.
KW_EXPORT Json::Value processJsonCommandConfigAndSLAM(ModelTrackerConfig& config,
                                                      const EuclideanTransform& slamExtrinsic,
                                                      const JsonCommandDescription& command);

/// The init poses, the constraint, the symmetries, depth tracking, the
/// non-default attributes and "resetParameter"; `config` only.
KW_EXPORT Json::Value processJsonCommandConfig(ModelTrackerConfig& config, const JsonCommandDescription& command);

/// Resets, line-model data, workspaces, hypotheses and the model set of the
/// pipeline; "addModel" loads with `metric`. A std::runtime_error of
/// "writeLineModelData" / "readLineModelData" becomes CommandException 96 / 98
/// (info the uri, message its text); a model that cannot be loaded by
/// "addModel" becomes CommandException 300.
KW_EXPORT Json::Value processJsonCommandPipeline(ModelTrackerPipelineAsync& pipeline, float metric,
                                                 const JsonCommandDescription& command);

/// "getAttribute" ({"value", "param": "getAttribute"}) and "setAttribute"
/// (the setter's issues), both with the pipeline.
KW_EXPORT Json::Value processJsonCommandConfigAndPipeline(ModelTrackerConfig& config,
                                                          ModelTrackerPipelineAsync& pipeline,
                                                          const JsonCommandDescription& command);

/// "getInitData" (a new buffer of size + 1 bytes, the last one 0; `dataSize`
/// without it), "setInitData", "addModelData" (models loaded with `metric`),
/// "getModelData", "getQualityGrid" and "getAllModelData".
KW_EXPORT JsonAndBinaryData processJsonCommandPipeline(ModelTrackerPipelineAsync& pipeline, float metric,
                                                       const JsonAndBinaryDataCommandDescription& command);

/// "externalEdgeShader.setImageProvider" and
/// "externalEdgeShader.setBoundingBoxProvider": the binary part is the 8-byte
/// handle of a callback the host registered through the C interface, never
/// an address. Without binary part CommandInternalProblem (702) "Called
/// command without binary part."; another size or an unregistered handle
/// CommandInvalidParameter (703, info "data :: provider handle"). A refused
/// command leaves the provider unchanged.
KW_EXPORT JsonAndBinaryData processJsonCommandConfig(ModelTrackerPipelineAsync& pipeline,
                                                     const JsonAndBinaryDataCommandDescription& command);

}  // namespace ModelTrackerHelper
}  // namespace KRV
