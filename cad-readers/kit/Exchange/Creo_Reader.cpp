/*
 * Sets up the reader on an Exchange_UnavailableReader, which receives the name alone, while the
 * parameters go to the base.
 */
#include "kit/Exchange/Creo_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

Creo_Reader::Creo_Reader() : Creo_Reader(Base_ReaderParameters()) {}

Creo_Reader::Creo_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("Creo_Reader"), parameters) {}

}  // namespace ferrox
