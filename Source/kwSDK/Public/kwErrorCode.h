/*
 * Error codes the SDK reports to hosts in command answers, error objects and
 * load warnings. Usable from C and C++. A code is a 32-bit signed value.
 */
#ifndef KW_ERROR_CODE_H
#define KW_ERROR_CODE_H

#include <stdint.h>

typedef int32_t kwErrorCode;

enum {
  /* General loading and device problems */
  kwErrorCode_UnsuccessfulInit = 1,         /* a pipeline node failed to initialise; no video source of a type */
  kwErrorCode_DeviceNotFound = 2,           /* a device ID unknown to the calibration database */
  kwErrorCode_NoCameraAttached = 4,         /* the system lists no camera */
  kwErrorCode_CameraNotOpened = 5,          /* a camera cannot be opened or started */

  /* Calibration database loading */
  kwErrorCode_CalibrationFileNotFound = 10, /* a calibration database file is missing */
  kwErrorCode_CalibrationInvalidJson = 11,  /* a calibration database is not valid JSON */
  kwErrorCode_CalibrationInvalid = 12,      /* a calibration entry is invalid */
  kwErrorCode_CalibrationReplaced = 13,     /* a device ID was replaced by a later entry */
  kwErrorCode_CalibrationAltReplaced = 14,  /* an alternative device ID was replaced */

  /* Deprecated parameters and configuration files */
  kwErrorCode_DeprecatedParameter = 20,     /* a deprecated parameter name was used */
  kwErrorCode_ParameterError = 90,          /* a parameter of a configuration file is wrong */
  kwErrorCode_ConfigurationParseError = 95, /* a configuration file is not valid JSON */
  kwErrorCode_FileNotReadable = 98,         /* a file cannot be read or does not exist */
  kwErrorCode_ConfigurationError = 99,      /* a configuration file has wrong content */

  /* Virtual file system */
  kwErrorCode_SchemeNotFound = 116,         /* a URI scheme is not registered */

  /* Image sources */
  kwErrorCode_DepthDataNotSupported = 200,  /* depth data requested but not available */

  /* Model handling */
  kwErrorCode_CouldNotLoadModel = 300,      /* a model file or a file it refers to cannot be read */
  kwErrorCode_DuplicateModelName = 303,
  kwErrorCode_DuplicateModelID = 304,
  kwErrorCode_ModelNotFound = 305,

  /* Pipeline graph */
  kwErrorCode_NodeNotFound = 401,
  kwErrorCode_InvalidDataPath = 402,
  kwErrorCode_InputNotFound = 403,
  kwErrorCode_OutputNotFound = 404,
  kwErrorCode_CyclesInGraph = 405,
  kwErrorCode_TrackerNotAllocated = 406,
  kwErrorCode_DuplicateDeviceName = 407,
  kwErrorCode_DuplicateTrackerName = 408,

  /* Commands */
  kwErrorCode_CommandCanceled = 700,
  kwErrorCode_CommandNotSupported = 701,
  kwErrorCode_CommandInternalProblem = 702,
  kwErrorCode_CommandInvalidParameter = 703,
  kwErrorCode_CommandParameterValueNotSupported = 704,
  kwErrorCode_ParameterValueIgnored = 705   /* a parameter value is not supported and was ignored */
};

#endif
