/*
 * Both bodies are empty, so the storage and the model stay unchanged.
 */
#include "pmi/CATRM_PMIReaders.h"

namespace ferrox::internal {

void CATRM_StdContainerReader::Read(std::span<const unsigned char>, CATRM_PMIStorage&)
{
}

void CATRM_PMIParser::Parse(CATBase_PartModel&)
{
}

} // namespace ferrox::internal
