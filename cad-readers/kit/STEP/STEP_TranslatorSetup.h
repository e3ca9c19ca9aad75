#pragma once

namespace ferrox {

// OpenCASCADE's STEP translator's process-wide set-up, once per process
// (later calls return at once; any thread may call, but not while holding
// Exchange_TranslationLock): after the kit's own (Base_Helper::InitStatic),
// under the translation lock, the translator is initialised with the
// translation parameters the kit always uses. The STEP module's reader and
// writer call it before their first translation.
class STEP_TranslatorSetup {
public:
  static void Init();
};

}  // namespace ferrox
