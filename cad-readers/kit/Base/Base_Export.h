#pragma once

// Marks what libFerroxCore.so exports: the classes and functions that the
// reader modules, the conversion add-on and the example programs call. The
// library is built with hidden default visibility, so everything else stays
// inside it.
#define FERROX_EXPORT __attribute__((visibility("default")))
