#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_LengthUnit.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// Process-wide set-up and the name and unit helpers.
// The name functions take "/" and "\" as separators, since stored paths
// come from Windows: FileName is the last component ("" after a trailing
// separator); Extension the text after the last dot of FileName, without the
// dot ("" without one); BaseName FileName without that dot and extension;
// FileDir the text before the last separator, without it ("" without one).
class FERROX_EXPORT Base_Helper {
public:
  // Sets up OpenCASCADE's process-wide state the kit relies on, once per
  // process (later calls return at once; any thread may call): its default
  // messenger's console printer is replaced by one that forwards its
  // messages to Base_Logger at the debug level; the STEP translator is
  // initialised, with the translation parameters the kit always uses (the
  // IGES module initialises IGES's). Every kit constructor that touches OpenCASCADE calls it.
  static void InitStatic();

  static Base_UTF16String FileName(const Base_UTF16String& path);
  static Base_UTF16String Extension(const Base_UTF16String& path);
  static Base_UTF16String BaseName(const Base_UTF16String& path);
  static Base_UTF16String FileDir(const Base_UTF16String& path);

  // The unit's length in millimetres; 1 (millimetres) for a value that
  // names no unit.
  static double UnitCoef(Base_LengthUnit unit) noexcept;
};

}  // namespace ferrox
