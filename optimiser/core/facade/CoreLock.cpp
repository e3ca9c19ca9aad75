/*
 * Hands callers one process-wide mutex, constructed on first use.
 */
#include "facade/AtlasParams.h"

namespace tsn {

std::mutex& coreLock() {
    static std::mutex lock;
    return lock;
}

} // namespace tsn
