#pragma once

// How the configuration of a multi-model tracker splits into what all of its
// anchors share and what belongs to one anchor, and how the answers of
// several anchors become one answer of the node.

#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"

namespace KRV::MultiModelTrackerParameters {

/// "models", "modelURI", "workSpaceDefinitionURI", "workSpaceDefinition":
/// settings that only an anchor can carry.
KW_EXPORT const std::vector<std::string>& anchorSpecificKeys();

/// The members of the node's "parameters" that every anchor starts from. Each
/// anchor-specific key is left out with a code-705 issue (info "<key> :: :: ");
/// the list's one-issue-per-code rule keeps the first in member order.
KW_EXPORT Json::Value generalSection(const Json::Value& parameters, InitIssueList& issues);

/// The "parameters" of an anchor description (an empty object when absent;
/// ParameterWrongType when it is no object) with the deprecated anchor-level
/// "models", "workSpaceDefinitionURI" and "workSpaceDefinition" moved in, each
/// with a code-20 issue. A key given in both places (neither null) throws
/// LoadingException.
KW_EXPORT Json::Value anchorParameters(const Json::Value& description, InitIssueList& issues);

/// The one value of an attribute that several anchors answered: the common
/// text, or "AMBIGUOUS" when they differ. An empty list throws InternalError.
KW_EXPORT std::string combineAttributeValues(const std::vector<std::string>& values);

/// The node's tracking state from its anchors' states, given in name order:
/// element 0 of each state's "objects", renamed after its anchor, in
/// "objects", and the mean "_AutoInitSetupProgress" of the anchors that report
/// one (0.0 when none does).
KW_EXPORT Json::Value mergeTrackingStates(const std::vector<std::pair<std::string, Json::Value>>& anchorStates);

}  // namespace KRV::MultiModelTrackerParameters
