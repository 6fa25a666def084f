// What every opening of a database file asks of it before anything else is read, for writing
// and for reading alike: a Jet 4 file of whole pages with its catalog, neither encrypted nor
// protected by a password.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace jet {

// The file's pages. Fails (jet::Error) naming what is wrong: too short, not a whole number of
// pages, not of the Jet 4 format, encrypted, with a password, or without a catalog;
// velmora::platform::FileError when the file's size cannot be read.
std::uint32_t CheckOpenable(const velmora::platform::RandomAccessFile& file);

}  // namespace jet
