#pragma once
// Progress of long operations: the abstract listener, a one-line console bar
// on the info channel (its layout is read by the conversion add-on, so it is
// fixed), a wrapper that turns phased progress into machine-readable lines on
// the progress channel, the adapter that hands a listener to the geometry
// core, and the four progress-line writers.

#include "base/ProgressUpdate.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace tsnx {

class ProgressListener {
public:
  virtual void setRange(double minimum, double maximum) = 0;
  virtual void setPhase(int index, int count) = 0;
  virtual void finish() = 0;
  // Reports a value and returns the value the listener now shows.
  virtual double update(double value) = 0;
  virtual ~ProgressListener() = default;
};

// "\r" + percentage right-aligned in 3 + "% [" + floor(p / 2.5) 'x' + '_' up
// to 40 + "]", redrawn only when the whole percentage changes.
class ConsoleProgressBar : public ProgressListener {
public:
  void setRange(double minimum, double maximum) override;
  void setPhase(int index, int count) override;
  void finish() override;
  double update(double value) override;

  double minimum = 0.0;
  double maximum = 0.0;
  double scale = 1.0;
  std::int32_t shownPercent = 0;
};

// Forwards to another listener (not owned, may be null) and writes the overall
// progress of a multi-phase operation as "update" lines, with a "keepalive"
// line when nothing was written for more than keepAliveMs.
class ProgressListenerWrapper : public ProgressListener {
public:
  using Clock = std::chrono::steady_clock;
  using ClockFunction = Clock::time_point (*)();

  explicit ProgressListenerWrapper(ProgressListener* target, ClockFunction now = &Clock::now);

  void setRange(double minimum, double maximum) override;
  void setPhase(int index, int count) override;
  void finish() override;
  double update(double value) override;

  // Starts the next phase, split into stepCount equal steps, ending at phaseEnd.
  void beginPhase(int stepCount, double phaseEnd);
  // Writes an update line with the value when it is above the last one written.
  void reportValue(double value);

  ProgressListener* target;
  Clock::time_point lastOutput;
  std::int64_t keepAliveMs = 10000;
  double phaseStart = 0.0;
  double phaseEnd = 0.0;
  double lastValue = 0.0;
  double lastEmitted = 0.0;
  std::int32_t stepCount = 1;
  std::int32_t stepIndex = 0;

private:
  void keepAliveCheck();
  ClockFunction now_;
};

// The geometry core's progress callback over a listener (not owned, may be
// null): every percentage the core reports goes to the listener's update;
// with no listener it does nothing.
class ProgressBarUpdateFunc : public tsn::CommonProgressUpdate {
public:
  explicit ProgressBarUpdateFunc(ProgressListener* listener) : listener_(listener) {}
  void update(const char* text, double percent) override;

private:
  ProgressListener* listener_;
};

// Progress lines, each ended with a new line and flushed.
void progressExecute(const std::string& commandName); // execute "<name>"
void progressUpdate(double value);                    // update "<value>"
void progressKeepAlive();                             // keepalive
void progressClocked(double seconds);                 // clocked "<seconds>"

} // namespace tsnx
