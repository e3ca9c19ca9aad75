#pragma once
// The kit's refusal of a read, for the conversion's own message: the kit
// logs why a reader refused a file ("Failed to parse file <path> due to:
// ..."), while the reader answers only false. A capture keeps the last error
// line the kit logs on the thread that made it, while it lives; conversions
// on other threads keep theirs.
//
// The kit's lines still go to standard error as the kit writes them while no
// listener is installed: the one listener this installs (once per process)
// writes every line there in the kit's own form.

#include <string>

namespace orv {

class KitErrorCapture {
public:
  KitErrorCapture();
  ~KitErrorCapture();
  KitErrorCapture(const KitErrorCapture&) = delete;
  KitErrorCapture& operator=(const KitErrorCapture&) = delete;

  // The last error line logged on this thread since construction, or empty.
  const std::string& Last() const { return myLast; }

private:
  friend class KitErrorListener;
  std::string myLast;
  KitErrorCapture* myOuter;  // the capture this one hides on this thread
};

} // namespace orv
