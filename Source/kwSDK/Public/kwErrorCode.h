/*
 * Error codes the SDK reports to hosts in command answers, error objects and
 * load warnings. Usable from C and C++. A code is a 32-bit signed value.
 */
#ifndef KW_ERROR_CODE_H
#define KW_ERROR_CODE_H

#include <stdint.h>

typedef int32_t kwErrorCode;

enum {
  /* Model handling */
  kwErrorCode_DuplicateModelName = 303,
  kwErrorCode_DuplicateModelID = 304,
  kwErrorCode_ModelNotFound = 305,

  /* Pipeline graph */
  kwErrorCode_NodeNotFound = 401,
  kwErrorCode_InvalidDataPath = 402,
  kwErrorCode_InputNotFound = 403,
  kwErrorCode_OutputNotFound = 404,
  kwErrorCode_CyclesInGraph = 405,
  kwErrorCode_DuplicateDeviceName = 407,
  kwErrorCode_DuplicateTrackerName = 408,

  /* Commands */
  kwErrorCode_CommandCanceled = 700,
  kwErrorCode_CommandNotSupported = 701,
  kwErrorCode_CommandInternalProblem = 702,
  kwErrorCode_CommandInvalidParameter = 703,
  kwErrorCode_CommandParameterValueNotSupported = 704
};

#endif
