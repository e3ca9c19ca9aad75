#pragma once

// Marks the classes and functions that form the SDK's class interface for
// plug-ins. Everything else in libkwSDK.so stays hidden.
#define KW_EXPORT __attribute__((visibility("default")))
