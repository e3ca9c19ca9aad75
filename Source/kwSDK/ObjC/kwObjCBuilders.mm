#include "kwObjCBuilders.h"

#include <iostream>
#include <memory>
#include <string>

#include <json/reader.h>

namespace {

// The JSON reader throws on arrays and objects nested deeper than its limit
// (1000), and a C++ exception is not caught in these Objective-C++ frames:
// the process ends. Such texts are refused before they are read; no text the
// SDK writes nests anywhere near this deep.
constexpr int kMaxNesting = 256;

bool nestsTooDeep(const char* text, size_t length) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

id parseTopLevel(const char* text, bool* valid) {
  id root = kwParseJSONObject(text, strlen(text));
  *valid = root != nil;
  return root;
}

id member(NSDictionary* object, NSString* key) { return [object objectForKey:key]; }

bool isNumberLike(id value) {
  return value != nil && ([value isKindOfClass:[NSNumber class]] || [value isKindOfClass:[NSString class]]);
}

float floatMember(NSDictionary* object, NSString* key) {
  id value = member(object, key);
  return isNumberLike(value) ? [value floatValue] : 0.0f;
}

int intMember(NSDictionary* object, NSString* key) {
  id value = member(object, key);
  return isNumberLike(value) ? [value intValue] : 0;
}

double doubleMember(NSDictionary* object, NSString* key) {
  id value = member(object, key);
  return isNumberLike(value) ? [value doubleValue] : 0.0;
}

BOOL boolMember(NSDictionary* object, NSString* key) {
  id value = member(object, key);
  return isNumberLike(value) ? [value boolValue] : NO;
}

// A retained text member, nil when absent or not a text.
NSString* textMember(NSDictionary* object, NSString* key) {
  id value = member(object, key);
  return [value isKindOfClass:[NSString class]] ? [value retain] : nil;
}

NSArray* arrayMember(NSDictionary* object, NSString* key) {
  id value = member(object, key);
  return [value isKindOfClass:[NSArray class]] ? value : nil;
}

kwTrackingObjectState* makeObjectState(NSDictionary* entry) {
  kwTrackingObjectState* state = [[kwTrackingObjectState alloc] init];
  state->name = textMember(entry, @"name");
  state->state = textMember(entry, @"state");
  state->quality = floatMember(entry, @"quality");
  state->_InitInlierRatio = floatMember(entry, @"_InitInlierRatio");
  state->_InitNumOfCorresp = intMember(entry, @"_InitNumOfCorresp");
  state->_TrackingInlierRatio = floatMember(entry, @"_TrackingInlierRatio");
  state->_TrackingNumOfCorresp = intMember(entry, @"_TrackingNumOfCorresp");
  state->_SFHFrameDist = floatMember(entry, @"_SFHFrameDist");
  state->_NumberOfPatternRecognitions = intMember(entry, @"_NumberOfPatternRecognitions");
  state->_NumberOfTemplates = intMember(entry, @"_NumberOfTemplates");
  state->_NumberOfTemplatesDynamic = intMember(entry, @"_NumberOfTemplatesDynamic");
  state->_NumberOfTemplatesStatic = intMember(entry, @"_NumberOfTemplatesStatic");
  state->_NumberOfLineModels = intMember(entry, @"_NumberOfLineModels");
  state->_AutoInitSetupProgress = floatMember(entry, @"_AutoInitSetupProgress");
  state->_TrackingImageWidth = intMember(entry, @"_TrackingImageWidth");
  state->_TrackingImageHeight = intMember(entry, @"_TrackingImageHeight");
  state->timeStamp = doubleMember(entry, @"timeStamp");
  return state;
}

kwTrackingDeviceState* makeDeviceState(NSDictionary* entry) {
  kwTrackingDeviceState* state = [[kwTrackingDeviceState alloc] init];
  state->name = textMember(entry, @"name");
  state->_WorldMappingStatus = textMember(entry, @"_WorldMappingStatus");
  return state;
}

NSString* newText(const std::string& text) { return [[NSString alloc] initWithUTF8String:text.c_str()]; }

KWIssues* makeIssues(NSMutableArray* list) {
  KWIssues* issues = [[KWIssues alloc] init];
  issues->issues = [list copy];
  return issues;
}

KWIssue* makeIssue(const Json::Value& object, const char* codeKey) {
  KWIssue* issue = [[KWIssue alloc] init];
  issue->code = kwJsonInt(object, codeKey);
  issue->info = newText(kwJsonString(object, "info"));
  issue->message = newText(kwJsonString(object, "message"));
  return issue;
}

}  // namespace

id kwParseJSONObject(const char* text, size_t length) {
  // GNUstep's reader raises NSRangeException on some malformed texts (a
  // truncated escape such as "\), and a Foundation exception cannot be
  // caught on its way through these frames. Only a text that a strict JSON
  // reader accepts as an array or object reaches it.
  static const Json::CharReaderBuilder strict = [] {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["rejectDupKeys"] = false;
    return builder;
  }();
  const std::unique_ptr<Json::CharReader> reader(strict.newCharReader());
  Json::Value checked;
  if (nestsTooDeep(text, length) || !reader->parse(text, text + length, &checked, nullptr)) return nil;
  NSData* data = [NSData dataWithBytesNoCopy:const_cast<char*>(text) length:length freeWhenDone:NO];
  NSError* error = nil;
  id root = [NSJSONSerialization JSONObjectWithData:data options:0 error:&error];
  if (root == nil || error != nil) return nil;
  return [root isKindOfClass:[NSDictionary class]] || [root isKindOfClass:[NSArray class]] ? root : nil;
}

bool kwParseJsonText(const char* text, Json::Value* root) {
  if (text == nullptr) {
    return false;
  }
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const size_t length = strlen(text);
  return !nestsTooDeep(text, length) && reader->parse(text, text + length, root, &errors);
}

int kwJsonInt(const Json::Value& object, const char* key) {
  if (!object.isObject()) {
    return 0;
  }
  const Json::Value& value = object[key];
  return value.isInt() ? value.asInt() : 0;
}

std::string kwJsonString(const Json::Value& object, const char* key) {
  if (!object.isObject()) {
    return std::string();
  }
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}

bool kwBuildTrackingState(const char* text, kwTrackingState** result) {
  *result = nil;
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  bool valid = false;
  id root = parseTopLevel(text, &valid);
  if (!valid) {
    std::cout << "INTERNAL ERROR: No valid JSON in Tracking info:" << text << std::endl;
    [pool release];
    return false;
  }
  if (![root isKindOfClass:[NSDictionary class]]) {
    std::cout << "INTERNAL ERROR: Deserialization of trackingState not possible:" << text << std::endl;
    [pool release];
    return true;
  }
  kwTrackingState* state = [[kwTrackingState alloc] init];
  if (NSArray* objects = arrayMember(root, @"objects")) {
    NSMutableArray* list = [[NSMutableArray alloc] init];
    for (NSUInteger i = 0; i < [objects count]; ++i) {
      id entry = [objects objectAtIndex:i];
      if ([entry isKindOfClass:[NSDictionary class]]) {
        kwTrackingObjectState* object = makeObjectState(entry);
        [list addObject:object];
        [object release];
      }
    }
    state->objects = list;
  }
  if (NSArray* inputs = arrayMember(root, @"inputs")) {
    NSMutableArray* list = [[NSMutableArray alloc] init];
    for (NSUInteger i = 0; i < [inputs count]; ++i) {
      id entry = [inputs objectAtIndex:i];
      if ([entry isKindOfClass:[NSDictionary class]]) {
        kwTrackingDeviceState* device = makeDeviceState(entry);
        [list addObject:device];
        [device release];
      }
    }
    state->inputs = list;
  }
  *result = state;
  [pool release];
  return true;
}

NSMutableArray* kwBuildModelProperties(const char* text) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSMutableArray* result = nil;
  bool valid = false;
  id root = parseTopLevel(text, &valid);
  if (!valid) {
    std::cout << "INTERNAL ERROR: No valid JSON in modelStatesAnswer:" << text << std::endl;
  } else if (![root isKindOfClass:[NSDictionary class]]) {
    std::cout << "ModelProperties answer:" << text << std::endl;
  } else if (NSArray* info = arrayMember(root, @"info"); info != nil && [info count] > 0) {
    result = [[NSMutableArray alloc] init];
    for (NSUInteger i = 0; i < [info count]; ++i) {
      id entry = [info objectAtIndex:i];
      if (![entry isKindOfClass:[NSDictionary class]]) {
        continue;
      }
      kwModelProperties* model = [[kwModelProperties alloc] init];
      model->name = textMember(entry, @"name");
      model->enabled = boolMember(entry, @"enabled");
      model->modelHash = textMember(entry, @"modelHash");
      model->occluder = boolMember(entry, @"occluder");
      model->subMeshCount = intMember(entry, @"subMeshCount");
      model->triangleCount = intMember(entry, @"triangleCount");
      model->uri = textMember(entry, @"uri");
      [result addObject:model];
      [model release];
    }
  }
  [pool release];
  return result;
}

KWIssues* kwBuildWarningsFromJson(const Json::Value& root) {
  NSMutableArray* list = [[NSMutableArray alloc] init];
  const Json::Value empty;
  const Json::Value& warnings = root.isObject() ? root["warnings"] : empty;
  if (warnings.isArray()) {
    for (Json::ArrayIndex i = 0; i < warnings.size(); ++i) {
      KWIssue* issue = makeIssue(warnings[i], "code");
      [list addObject:issue];
      [issue release];
    }
  }
  KWIssues* issues = makeIssues(list);
  [list release];
  return issues;
}

KWIssues* kwBuildWarnings(const char* text) {
  Json::Value root;
  if (!kwParseJsonText(text, &root)) {
    return nil;
  }
  return kwBuildWarningsFromJson(root);
}

KWIssues* kwBuildError(const char* text) {
  Json::Value root;
  if (!kwParseJsonText(text, &root)) {
    return nil;
  }
  NSMutableArray* list = [[NSMutableArray alloc] init];
  KWIssue* issue = makeIssue(root, "errorCode");
  [list addObject:issue];
  [issue release];
  KWIssues* issues = makeIssues(list);
  [list release];
  return issues;
}
