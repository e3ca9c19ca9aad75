#pragma once

// The named attributes of a model tracker, read and written as texts: the
// node's attribute slot, the "getAttribute", "setAttribute" and
// "resetParameter" commands and the per-anchor attributes of the
// multi-model tracker all come through here.
//
// Reading answers one setting of a ModelTrackerConfig as a string (doubles
// with six decimals, integers in plain decimal, bools "1"/"0", nested
// settings as styled JSON). Writing parses the value text and stores it
// through the configuration's own setters, so their range checks apply, and
// acts on the running pipeline for the few names that need it. Names are
// compared exactly (case-sensitive). A name nobody answers throws
// AttributeNotSupportedException "Attribute \"<name>\" is not supported in
// this pipeline".
//
// Nothing here locks the configuration; the caller guards it. The pipeline
// queries and actions take the pipeline's own mutex.

#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "ModelTracker/KRVModelTrackerConfig.h"

namespace KRV {

class ModelTrackerPipelineAsync;

namespace ModelTrackerHelper {

/// The value of the configuration setting `name`. When the configuration
/// has no such attribute and `allowPipelineAttributes` is set, the pipeline
/// answers (getPipelineAttribute); `pipeline` may be null when the flag is
/// false. Throws AttributeNotSupportedException for a name nobody answers.
KW_EXPORT std::string getAttribute(const ModelTrackerConfig& config, ModelTrackerPipelineAsync* pipeline,
                                   bool allowPipelineAttributes, const std::string& name);

/// "modelURI" (the single loaded model's URI, empty without a model; more
/// than one model throws the pipeline's runtime error) and "boundingBox"
/// (styled JSON {"min": [...], "max": [...]} over the enabled models), each
/// under the pipeline's lock. Throws AttributeNotSupportedException for
/// every other name, and InternalError for a null pipeline.
KW_EXPORT std::string getPipelineAttribute(ModelTrackerPipelineAsync* pipeline, const std::string& name);

/// Writes the value text of `name` into `config` (through its ranged
/// setters: AttributeOutOfRangeException leaves the member unchanged). With
/// `apply` the pipeline (which may be null without it) also acts: edge
/// thresholds reset its hypotheses, "modelURI" replaces its model. Returns
/// one code-20 issue for a deprecated name, the model replacement's issues
/// for "modelURI", and nothing otherwise. Throws
/// AttributeNotSupportedException for an unknown name and for "modelURI"
/// without `apply`; the value readers' exceptions pass through.
KW_EXPORT InitIssueList setAttribute(ModelTrackerConfig& config, ModelTrackerPipelineAsync* pipeline, bool apply,
                                     const std::string& name, const std::string& value);

/// "modelURI" only: the pipeline replaces its model with the one at `value`,
/// loaded with the configuration's metric. AttributeNotSupportedException for
/// every other name.
KW_EXPORT InitIssueList setPipelineAttribute(const ModelTrackerConfig& config, ModelTrackerPipelineAsync* pipeline,
                                             const std::string& name, const std::string& value);

/// The value text as a JSON number; any other JSON kind throws
/// ParameterWrongType<double> for "val", a syntax error the JSON error.
KW_EXPORT double parseDoubleAttribute(const std::string& value);
/// The value text as a JSON 32-bit integer; any other kind throws
/// ParameterWrongType<int> for "val".
KW_EXPORT int32_t parseIntAttribute(const std::string& value);

}  // namespace ModelTrackerHelper
}  // namespace KRV
