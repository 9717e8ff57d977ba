/*
 * Parses an EXIF block with libexif and reduces it to one orientation number, with 0 for every
 * case that yields no usable tag.
 */
#include "doc/exif_orientation.hpp"

#include <libexif/exif-data.h>

#include <limits>

namespace tolvane::doc {

int exif_orientation(const unsigned char* exif, std::size_t size) {
  if (size > std::numeric_limits<unsigned int>::max()) return 0;
  ExifData* data = exif_data_new();
  if (data == nullptr) return 0;
  // Read the tags as stored: the library's "fixes" would invent or convert entries.
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data, exif, static_cast<unsigned int>(size));
  int orientation = 0;
  const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components == 1 && entry->size >= 2) {
    // The block's own byte order decides the value: bytes 00 06 give 6 big-endian but 1536
    // little-endian, which the range test leaves as 0.
    const ExifShort value = exif_get_short(entry->data, exif_data_get_byte_order(data));
    if (value >= 1 && value <= 8) orientation = value;
  }
  exif_data_unref(data);
  return orientation;
}

}  // namespace tolvane::doc
