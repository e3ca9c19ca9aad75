/*
 * Sets up Base_Reader with the implementation for unavailable formats, giving it the name its
 * message reports.
 */
#include "kit/Exchange/U3D_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

U3D_Reader::U3D_Reader() : U3D_Reader(Base_ReaderParameters()) {}

U3D_Reader::U3D_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("U3D_Reader"), parameters) {}

}  // namespace ferrox
