#pragma once

namespace ferrox::internal {

class CATRM_PMIStorage;

// Views and captures list entities of every kind, views and captures among
// them. A list that leads back to its own view or capture, directly or
// through the lists of others, would keep them alive for ever (each holds a
// reference to the next) and send every walk over the lists round without
// end. Each link that closes such a cycle is dropped, the first met in a walk
// of the views and captures in tag order; one warning says how many went.
void CATRM_DropPMILinkCycles(CATRM_PMIStorage& storage);

} // namespace ferrox::internal
