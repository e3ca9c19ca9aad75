/*
 * Converts progress values into a redrawn console bar and into lines on the progress channel. The
 * bar maps a value from its range to a percentage and returns the whole percentage it shows. The
 * wrapper passes each call to its target, then uses the returned percentage to place the work
 * inside the current step and phase. Call beginPhase before update: until a phase with a positive
 * width exists, update writes no "update" lines, just keepalives when they are due.
 */
#include "settings/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iomanip>
#include <ostream>
#include <string>

#include "settings/Logging.h"

namespace tsnx {

namespace {

// The bar redraws one line with carriage returns: on a terminal that is a
// moving bar, in a pipe or a file a pile of lines. So it is drawn only when
// the info channel is a terminal, or is not a standard stream at all (a
// stream a caller set), or when the environment variable TSNX_PROGRESS_BAR
// is "1": a program that reads the bar from the pipe it gave as standard
// output asks for it so.
bool barShown() {
  // The variable is read once, so changing it after the first drawing attempt has no effect.
  static const bool asked = [] {
    const char* value = std::getenv("TSNX_PROGRESS_BAR");
    return value != nullptr && std::string(value) == "1";
  }();
  if (asked) return true;
  const std::ostream& info = logInfo(3);
  const ConsoleColors& terminal = ConsoleColors::instance();
  if (&info == &std::cout) return terminal.stdoutIsTerminal;
  if (&info == &std::cerr) return terminal.stderrIsTerminal;
  // This is also reached when level 3 is hidden: logInfo then gives the null stream, and the bar
  // is drawn into it unseen.
  return true;
}

} // namespace

void ConsoleProgressBar::setRange(double minimumValue, double maximumValue) {
  minimum = minimumValue;
  maximum = maximumValue;
  // The two bounds must differ for the scale to be finite.
  scale = 1.0 / (maximum - minimum);
  shownPercent = 0;
}

// Each phase reports 0 to 100, and the shifted range places it in the whole. For index 1 of 4 the
// range is -100 to 300, so 0 shows as 25% and 100 as 50%.
void ConsoleProgressBar::setPhase(int index, int count) { setRange(-100.0 * index, 100.0 * (count - index)); }

void ConsoleProgressBar::finish() {
  if (!barShown()) return;
  logInfo(3) << "\r100% [" << std::string(40, 'x') << "]" << std::endl;
}

double ConsoleProgressBar::update(double value) {
  double percent = (value - minimum) * 100.0 * scale;
  if (percent > 100.0) {
    percent = 100.0;
  }
  // The negated comparison also catches NaN, which would otherwise reach the integer conversion
  // below.
  if (!(percent > 0.0)) {
    percent = 0.0;
  }
  const double whole = std::floor(percent);
  // shownPercent starts at 0, so nothing is drawn until the first full percent is reached.
  if (whole == shownPercent) {
    return whole;
  }
  shownPercent = static_cast<std::int32_t>(whole);
  if (!barShown()) return whole;
  logInfo(3) << "\r";
  // At 37.5% this gives 15 crosses and 25 underscores. The clamping above keeps the count within 0
  // to 40, so the padding length cannot go negative.
  const int crosses = static_cast<int>(std::floor(percent / 2.5));
  std::ostream& info = logInfo(3);
  info << std::setw(3) << static_cast<int>(percent) << "% [" << std::string(crosses, 'x')
       << std::string(40 - crosses, '_') << "]";
  info.flush();
  return whole;
}

ProgressListenerWrapper::ProgressListenerWrapper(ProgressListener* wrapped, ClockFunction now)
    : target(wrapped), lastOutput(now()), now_(now) {}

void ProgressListenerWrapper::setRange(double minimum, double maximum) {
  if (target) {
    target->setRange(minimum, maximum);
  }
  keepAliveCheck();
}

void ProgressListenerWrapper::setPhase(int index, int count) {
  if (target) {
    target->setPhase(index, count);
  }
  keepAliveCheck();
}

void ProgressListenerWrapper::finish() {
  if (target) {
    target->finish();
  }
  keepAliveCheck();
}

double ProgressListenerWrapper::update(double value) {
  const double shown = target ? target->update(value) : value;
  // A falling percentage is the sign that the next step has started. The index stops at the last
  // step, so extra restarts cannot push the result past the phase end.
  if (shown < lastValue) {
    stepIndex = std::min(stepIndex + 1, stepCount - 1);
  }
  lastValue = shown;
  // For a phase from 20 to 60 with 4 steps, step index 1 at 50% gives 20 + 40 * (0.125 + 0.25) =
  // 35.
  const double overall = std::floor(
      phaseStart + (phaseEnd - phaseStart) * (shown * 0.01 / stepCount + static_cast<double>(stepIndex) / stepCount));
  if (phaseEnd > phaseStart && overall > lastEmitted) {
    progressUpdate(overall);
    lastOutput = now_();
    lastEmitted = overall;
  } else {
    keepAliveCheck();
  }
  return overall;
}

void ProgressListenerWrapper::beginPhase(int steps, double end) {
  // Phases join end to end: the new one starts where the previous one ended. The step count must
  // be at least 1, because update divides by it.
  phaseStart = phaseEnd;
  phaseEnd = end;
  stepIndex = 0;
  stepCount = steps;
  if (lastValue < 100.0 && std::floor(phaseStart) > lastEmitted) {
    progressUpdate(std::floor(phaseStart));
    lastOutput = now_();
  }
  // Without this reset, the first low value of the new phase would look like a fall and skip a
  // step.
  lastValue = 0.0;
}

void ProgressListenerWrapper::reportValue(double value) {
  if (value > lastEmitted) {
    progressUpdate(value);
    lastOutput = now_();
  }
}

void ProgressListenerWrapper::keepAliveCheck() {
  const auto now = now_();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastOutput).count();
  // There is no timer: the check runs only when a listener method is called, so an operation that
  // reports nothing writes no keepalive either. The gap must exceed the limit, so exactly 10000 ms
  // is not enough.
  if (elapsed > keepAliveMs) {
    progressKeepAlive();
    lastOutput = now;
  }
}

void ProgressBarUpdateFunc::update(const char*, double percent) {
  if (listener_) listener_->update(percent);
}

void progressExecute(const std::string& commandName) {
  progressStream() << "execute \"" << commandName << "\"" << std::endl;
}

void progressUpdate(double value) { progressStream() << "update \"" << value << "\"" << std::endl; }

void progressKeepAlive() { progressStream() << "keepalive" << std::endl; }

void progressClocked(double seconds) { progressStream() << "clocked \"" << seconds << "\"" << std::endl; }

} // namespace tsnx
