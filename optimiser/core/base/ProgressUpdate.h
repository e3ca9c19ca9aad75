#pragma once
// The progress sink that long core operations report to. Operations receive a
// pointer that may be null (no reporting); the program layer derives its
// progress bar and its overall-progress adapter from this class.

namespace tsn {

class CommonProgressUpdate {
public:
  virtual ~CommonProgressUpdate() = default;
  // percent runs from 0 to 100; text may be null when the stage has no label.
  virtual void update(const char* text, double percent) = 0;
};

} // namespace tsn
