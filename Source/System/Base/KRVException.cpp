/*
 * Builds the texts and data fields of the exception classes. A constructor composes its message in
 * the initialiser list and hands it up to std::runtime_error, so what() is fixed from then on and
 * changing a public field later does not alter it. The issue and command families put a numeric
 * code and an info string before the message; info with several parts joins them with " :: ".
 * Destructors are defined here rather than in the header, so that compilers using key functions
 * emit the vtables and type information of the non-template classes in this one unit.
 */
#include "Base/KRVException.h"

namespace KRV {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;

RuntimeException::RuntimeException(const std::string& message) : Exception(message) {}
// message must not be null, because a std::string is built from it for the base.
RuntimeException::RuntimeException(const char* message) : Exception(message) {}
RuntimeException::~RuntimeException() = default;

InternalError::InternalError(const std::string& message) : RuntimeException(message) {}
InternalError::InternalError(const char* message) : RuntimeException(message) {}
InternalError::~InternalError() = default;

// what() is the bare file name with no words around it, so a handler that prints it has to supply
// the context.
FileNotFoundException::FileNotFoundException(const std::string& fileName) : InternalError(fileName) {}
FileNotFoundException::~FileNotFoundException() = default;

ParsingException::ParsingException(const std::string& message, int line)
    : InternalError("ParsingException at line " + std::to_string(line) + ": " + message) {}
ParsingException::~ParsingException() = default;

LoadingException::LoadingException(const std::string& message) : RuntimeException(message) {}
LoadingException::LoadingException(const char* message) : RuntimeException(message) {}
LoadingException::~LoadingException() = default;

ApplyException::ApplyException(const std::string& message) : RuntimeException(message) {}
ApplyException::~ApplyException() = default;

NoCameraIntrinsicException::NoCameraIntrinsicException(const char* message) : RuntimeException(message) {}
NoCameraIntrinsicException::~NoCameraIntrinsicException() = default;

// The bounds arrive as finished text, so number formatting is up to the thrower: "fps", "1" and
// "30" give "fps is out of range [1,30]".
AttributeOutOfRangeException::AttributeOutOfRangeException(const std::string& name, const std::string& min,
                                                           const std::string& max)
    : RuntimeException(name + " is out of range [" + min + "," + max + "]") {}
AttributeOutOfRangeException::~AttributeOutOfRangeException() = default;

AttributeNotSupportedException::AttributeNotSupportedException(const std::string& name)
    : RuntimeException("Attribute \"" + name + "\" is not supported in this pipeline"), name(name) {}
AttributeNotSupportedException::~AttributeNotSupportedException() = default;

// uri and reason are kept apart as well as joined in the text, so a handler can use either without
// taking what() to pieces.
CouldNotLoadModelException::CouldNotLoadModelException(const std::string& uri, const std::string& reason)
    : RuntimeException("Could not load the model from the given uri (\"" + uri + "\"): " + reason),
      uri(uri),
      reason(reason) {}
CouldNotLoadModelException::~CouldNotLoadModelException() = default;

// The base is built before the fields exist, so its text comes from the parameters, which also
// hide the fields of the same name in this list. Code 7, message "m" and info "i" read "7(i): m".
IssueException::IssueException(kwErrorCode code, const std::string& message, const std::string& info) noexcept
    : Exception(std::to_string(code) + "(" + info + "): " + message), code(code), message(message), info(info) {}
IssueException::~IssueException() = default;

// The name ends the sentence meant for people and also stands alone in info, where code can pick
// it up.
DuplicateModelNameException::DuplicateModelNameException(const std::string& modelName)
    : IssueException(kwErrorCode_DuplicateModelName,
                     "Model name was already used, please choose a different one: " + modelName, modelName) {}
DuplicateModelNameException::~DuplicateModelNameException() = default;

// Models "a" and "b" give the info "a :: b", in the order the thrower passed them.
DuplicateModelIDException::DuplicateModelIDException(const std::string& firstModel, const std::string& secondModel)
    : IssueException(kwErrorCode_DuplicateModelID,
                     "The same Model ID was used by model " + firstModel + " and " + secondModel + ".",
                     firstModel + " :: " + secondModel) {}
DuplicateModelIDException::~DuplicateModelIDException() = default;

namespace GraphExceptions {

// Like the graph issues after it, this uses its fixed class name as the message, so the
// particulars are in info alone. For "cam" the code is followed by "(cam):
// GraphExceptions::NodeNotFoundException".
NodeNotFoundException::NodeNotFoundException(const std::string& info)
    : IssueException(kwErrorCode_NodeNotFound, "GraphExceptions::NodeNotFoundException", info) {}
NodeNotFoundException::~NodeNotFoundException() = default;

InvalidDataPathException::InvalidDataPathException(const std::string& info)
    : IssueException(kwErrorCode_InvalidDataPath, "GraphExceptions::InvalidDataPathException", info) {}
InvalidDataPathException::~InvalidDataPathException() = default;

DuplicateDeviceNameException::DuplicateDeviceNameException(const std::string& info)
    : IssueException(kwErrorCode_DuplicateDeviceName, "GraphExceptions::DuplicateDeviceNameException", info) {}
DuplicateDeviceNameException::~DuplicateDeviceNameException() = default;

DuplicateTrackerNameException::DuplicateTrackerNameException(const std::string& info)
    : IssueException(kwErrorCode_DuplicateTrackerName, "GraphExceptions::DuplicateTrackerNameException", info) {}
DuplicateTrackerNameException::~DuplicateTrackerNameException() = default;

// Passes an empty info, so the text shows empty parentheses after the code.
CyclesInGraphException::CyclesInGraphException()
    : IssueException(kwErrorCode_CyclesInGraph, "GraphExceptions::CyclesInGraphException", "") {}
CyclesInGraphException::~CyclesInGraphException() = default;

// Node "cam", key "img" and available keys "a, b" give the info "cam :: img :: a, b". The
// available keys come as one finished string; listing them is the thrower's job.
KeyNotFoundException::KeyNotFoundException(kwErrorCode code, const std::string& message, const std::string& nodeName,
                                           const std::string& key, const std::string& availableKeys)
    : IssueException(code, message, nodeName + " :: " + key + " :: " + availableKeys) {}
KeyNotFoundException::~KeyNotFoundException() = default;

InputNotFoundException::InputNotFoundException(const std::string& nodeName, const std::string& key,
                                               const std::string& availableKeys)
    : KeyNotFoundException(kwErrorCode_InputNotFound, "GraphExceptions::InputNotFoundException", nodeName, key,
                           availableKeys) {}
InputNotFoundException::~InputNotFoundException() = default;

OutputNotFoundException::OutputNotFoundException(const std::string& nodeName, const std::string& key,
                                                 const std::string& availableKeys)
    : KeyNotFoundException(kwErrorCode_OutputNotFound, "GraphExceptions::OutputNotFoundException", nodeName, key,
                           availableKeys) {}
OutputNotFoundException::~OutputNotFoundException() = default;

// The arguments "cam", "img", "trk" and "in" end the text with "cam.img = trk.in". They are not
// kept as fields, so a handler has only the text.
EdgePropagationException::EdgePropagationException(const std::string& node, const std::string& key,
                                                   const std::string& otherNode, const std::string& otherKey)
    : InternalError("GraphExceptions::EdgePropagationException: " + node + "." + key + " = " + otherNode + "." +
                    otherKey) {}
EdgePropagationException::~EdgePropagationException() = default;

UnsuccessfulInit::UnsuccessfulInit(const std::string& nodeName)
    : InternalError("GraphExceptions::UnsuccessfulInit: " + nodeName) {}
UnsuccessfulInit::~UnsuccessfulInit() = default;

UnsuccessfulApply::UnsuccessfulApply(const std::string& nodeName)
    : InternalError("GraphExceptions::UnsuccessfulApply: " + nodeName) {}
UnsuccessfulApply::~UnsuccessfulApply() = default;

// Passes the message on unchanged, without the class name that the graph exceptions above put in
// front.
OutputEmptyException::OutputEmptyException(const std::string& message) : InternalError(message) {}
OutputEmptyException::~OutputEmptyException() = default;

}  // namespace GraphExceptions

// Code 7, info "i" and message "m" read "Execution failed with Issue 7(i): m".
CommandException::CommandException(kwErrorCode code, const std::string& info, const std::string& message) noexcept
    : Exception("Execution failed with Issue " + std::to_string(code) + "(" + info + "): " + message),
      code(code),
      info(info),
      message(message) {}
CommandException::~CommandException() = default;

CommandCanceled::CommandCanceled() : CommandException(kwErrorCode_CommandCanceled, "", "Command has been canceled") {}
CommandCanceled::~CommandCanceled() = default;

CommandNotSupported::CommandNotSupported(const std::string& info)
    : CommandException(kwErrorCode_CommandNotSupported, info, "") {}
CommandNotSupported::~CommandNotSupported() = default;

CommandInternalProblem::CommandInternalProblem(const std::string& message)
    : CommandException(kwErrorCode_CommandInternalProblem, "", message) {}
CommandInternalProblem::~CommandInternalProblem() = default;

// Turns a parameter error into a command error: name "width" with expected type "Int32" becomes
// the info "width :: Int32". The JSON value is not carried over, so a handler that wants to report
// it has to read it from e.
CommandInvalidParameter::CommandInvalidParameter(const ParameterException& e)
    : CommandException(kwErrorCode_CommandInvalidParameter, e.name + " :: " + e.expectedType, e.message) {}
CommandInvalidParameter::~CommandInvalidParameter() = default;

// All three parts go into info, as in "mode :: fast :: reason", and the message stays empty.
CommandParameterValueNotSupported::CommandParameterValueNotSupported(const std::string& name,
                                                                     const std::string& value,
                                                                     const std::string& reason)
    : CommandException(kwErrorCode_CommandParameterValueNotSupported, name + " :: " + value + " :: " + reason, "") {}
CommandParameterValueNotSupported::~CommandParameterValueNotSupported() = default;

ModelNotFoundException::ModelNotFoundException(const std::string& modelName)
    : CommandException(kwErrorCode_ModelNotFound, modelName,
                       "The model with the name \"" + modelName + "\" was not found.") {}
ModelNotFoundException::~ModelNotFoundException() = default;

// The JSON value is copied, so the exception does not depend on the configuration it came from
// while the stack unwinds.
ParameterException::ParameterException(const std::string& name, const std::string& expectedType,
                                       const Json::Value& value, const std::string& message)
    : Exception(message), name(name), expectedType(expectedType), value(value), message(message) {}
ParameterException::~ParameterException() = default;

namespace Parameter {
template <> std::string toString<int32_t>() { return "Int32"; }
template <> std::string toString<uint32_t>() { return "UInt32"; }
template <> std::string toString<int64_t>() { return "Int64"; }
template <> std::string toString<uint64_t>() { return "UInt64"; }
// On 64-bit Linux int64_t is long, a type distinct from long long of the same width, so both
// spellings need a specialisation and give the same name.
template <> std::string toString<long long>() { return "Int64"; }
template <> std::string toString<unsigned long long>() { return "UInt64"; }
template <> std::string toString<float>() { return "Float"; }
template <> std::string toString<double>() { return "Double"; }
template <> std::string toString<bool>() { return "Boolean"; }
template <> std::string toString<std::string>() { return "String"; }
template <> std::string toString<Json::Value>() { return "Object"; }
}  // namespace Parameter

namespace {
// Shared as expectedType by the three array exceptions. Through CommandInvalidParameter it also
// reaches the info of a command error.
const std::string kArrayType = "\nArray";
}

ParameterArrayNotIterable::ParameterArrayNotIterable(const std::string& name, const Json::Value& value)
    : ParameterException(name, kArrayType, value, "Parameter \"" + name + "\" must be a json array") {}
ParameterArrayNotIterable::~ParameterArrayNotIterable() = default;

ParameterArrayEmpty::ParameterArrayEmpty(const std::string& name, const Json::Value& value)
    : ParameterException(name, kArrayType, value,
                         "Parameter \"" + name + "\" must be a non-empty json array but was empty") {}
ParameterArrayEmpty::~ParameterArrayEmpty() = default;

// For "points" with 3 expected and 2 found the text ends "must be a json array of size 3 but had
// size 2". The sizes are not kept as fields.
ParameterArrayWrongSize::ParameterArrayWrongSize(const std::string& name, uint64_t expectedSize, uint64_t actualSize,
                                                 const Json::Value& value)
    : ParameterException(name, kArrayType, value,
                         "Parameter \"" + name + "\" must be a json array of size " + std::to_string(expectedSize) +
                             " but had size " + std::to_string(actualSize)) {}
ParameterArrayWrongSize::~ParameterArrayWrongSize() = default;

// Members of a full specialisation are defined without a template header. std::to_string writes
// six decimals, so a bound of 0.5 shows as 0.500000.
ParameterOutOfRange<double>::ParameterOutOfRange(const std::string& name, const double& min, const double& max,
                                                 const Json::Value& value)
    : ParameterException(name, "Double", value,
                         "Parameter \"" + name + "\" must be in range: [" + std::to_string(min) + ", " +
                             std::to_string(max)) {}
ParameterOutOfRange<double>::~ParameterOutOfRange() = default;

}  // namespace KRV
