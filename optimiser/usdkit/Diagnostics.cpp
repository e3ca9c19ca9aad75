/*
 * Keeps one process-wide sink in a function-local static, built on first use, so reports work even
 * during static initialisation; swapping moves the old sink out, letting callers restore it.
 */
#include "usdkit/Diagnostics.h"

namespace usdkit {
namespace {
DiagnosticSink& currentSink() {
    static DiagnosticSink sink;
    return sink;
}
} // namespace

DiagnosticSink setDiagnosticSink(DiagnosticSink sink) {
    DiagnosticSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void reportWarning(const std::string& message) {
    if (currentSink().warning) currentSink().warning(message);
}

void reportError(const std::string& message) {
    if (currentSink().error) currentSink().error(message);
}

} // namespace usdkit
