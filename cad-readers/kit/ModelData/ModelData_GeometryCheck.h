#pragma once

#include <Standard_Failure.hxx>

#include <cmath>
#include <exception>
#include <new>
#include <sstream>
#include <string>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

// The checks the geometry values make before OpenCASCADE sees their input,
// so that bad values from a file end in a Base_Exception with a clear text,
// never in OpenCASCADE's own exceptions (which are no standard exceptions).
class ModelData_GeometryCheck {
public:
  static void Finite(double value, const char* what) {
    if (!std::isfinite(value)) {
      Fail(std::string(what) + " is not a finite number");
    }
  }
  static void Positive(double value, const char* what) {
    Finite(value, what);
    if (!(value > 0.0)) {
      std::ostringstream text;
      text.precision(17);
      text << what << " must be positive, not " << value;
      Fail(text.str());
    }
  }
  [[noreturn]] static void Fail(const std::string& text) { throw Base_Exception(Base_UTF16String(text)); }

  // Runs an OpenCASCADE construction; its failure becomes a Base_Exception
  // naming what was being built.
  template <class Function>
  static auto Guard(const char* what, Function&& function) -> decltype(function()) {
    try {
      return function();
    } catch (const Standard_Failure& failure) {
      const char* text = failure.GetMessageString();
      Fail(std::string(what) + ": " + (text != nullptr && *text != '\0' ? text : failure.DynamicType()->Name()));
    }
  }
};

}  // namespace ferrox
