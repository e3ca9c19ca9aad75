#pragma once
// Where the USD layer's warnings and errors go. The caller installs a sink
// (the optimiser connects its log streams); without one, messages are
// dropped. Messages are whole lines without a newline.
#include <functional>
#include <string>

namespace usdkit {

struct DiagnosticSink {
    std::function<void(const std::string&)> warning;
    std::function<void(const std::string&)> error;
};

// Installs the sink and returns the previous one.
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);
void reportWarning(const std::string& message);
void reportError(const std::string& message);

} // namespace usdkit
