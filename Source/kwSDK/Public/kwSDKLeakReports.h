/*
 * kwSDKLeakReports.h: the leak-report entry points of libkwSDK.so. They belong
 * to the SDK's C++ class interface (C++ linkage, global namespace), not to the
 * C interface of kwSDK.h, so only C++ hosts can call them.
 */
#ifndef KW_SDK_LEAK_REPORTS_H
#define KW_SDK_LEAK_REPORTS_H

#ifndef __cplusplus
#error "kwSDKLeakReports.h declares C++ functions; include it from C++ only"
#endif

#include "kwSDK.h"

/** Leak detection is not built into this SDK: each call logs the ERROR line
 *  "Not build with leakage detection.\n" and does nothing else. Any thread. */
KW_API void kwSDKUtil_ReportLeaks();
KW_API void kwSDKUtil_MarkLeaksAsReported();

#endif
