/* Compiled as C: the error-code header must be usable from C. */
#include "kwErrorCode.h"

kwErrorCode kwTestInvalidParameterCode(void) { return kwErrorCode_CommandInvalidParameter; }
