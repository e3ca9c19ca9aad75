#pragma once

// Builders of the value objects from the SDK's JSON texts. Members of an
// unexpected JSON kind count as absent (0, NO, the empty text or nil), so no
// accessor that raises or throws is ever reached. Messages go to standard
// output, each followed by a line end and a flush.

#import "kwSDKObjC.h"

#include <json/value.h>

/// The tracking-state text of a frame. false: the text is not a JSON array or
/// object ("INTERNAL ERROR: No valid JSON in Tracking info:" + text) and
/// nothing is to be delivered. true: *state is the new state (owned by the
/// caller), or nil for a JSON value that is not an object
/// ("INTERNAL ERROR: Deserialization of trackingState not possible:" + text).
bool kwBuildTrackingState(const char* text, kwTrackingState** state);

/// The text of a model-properties answer: a new array (owned by the caller) of
/// kwModelProperties, one per element of a non-empty "info" array; nil when
/// there is nothing to deliver.
NSMutableArray* kwBuildModelProperties(const char* text);

/// A createTracker answer: a new KWIssues (owned by the caller) with one issue
/// per element of "warnings" (empty without it); nil when the text does not parse.
KWIssues* kwBuildWarnings(const char* text);
/// The same from an answer already parsed.
KWIssues* kwBuildWarningsFromJson(const Json::Value& root);

/// A command error object: a new KWIssues (owned by the caller) with its one
/// issue; nil when the text does not parse.
KWIssues* kwBuildError(const char* text);

/// Foundation's JSON reader on `length` bytes of `text`: the array or object
/// they hold, or nil. Bare values at the top level count as not JSON (GNUstep's
/// reader accepts them), and so does any text a strict JSON reader refuses
/// (GNUstep's reader raises on some of them instead of failing).
id kwParseJSONObject(const char* text, size_t length);

/// jsoncpp's reader with comments collected, as the answers are read.
bool kwParseJsonText(const char* text, Json::Value* root);

/// The member of an object as an int, or 0 when absent or of another kind.
int kwJsonInt(const Json::Value& object, const char* key);
/// The member of an object as a text, or "" when absent or of another kind.
std::string kwJsonString(const Json::Value& object, const char* key);
