#pragma once

#include <exception>

#include "base/CATRM_InvalidSource.h"
#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "kit/Base/Base_Logger.h"

// Runs one fuzz input: the reader's errors for bad input are the expected
// outcomes; any other exception escapes and fails the run.
template <class Body>
void CATFuzzRun(Body body)
{
    ferrox::Base_Logger::GlobalInstance().SetThreshold(ferrox::Base_Logger::Fatal);
    try {
        body();
    } catch (const ferrox::internal::CATRM_InvalidSource&) {
    } catch (const ferrox::BaseError_UnsupportedVersion&) {
    }
}
