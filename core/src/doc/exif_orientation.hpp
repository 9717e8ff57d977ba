// The orientation tag of an EXIF block.
#pragma once

#include <cstddef>

namespace tolvane::doc {

// Reads the Orientation tag (1–8) of IFD0 from EXIF data that begins with "Exif\0\0"; 0 when the
// tag is missing, not a single SHORT, out of range, or the data cannot be read.
int exif_orientation(const unsigned char* exif, std::size_t size);

}  // namespace tolvane::doc
