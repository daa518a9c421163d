#ifndef ZELVAN_FILEBYTES_H
#define ZELVAN_FILEBYTES_H

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace zelvan {

// The size of the open file, or -1 when there is none or it cannot be told.
off_t SizeOf(int fd);

// Up to `length` bytes of the open file from `offset` (fewer at its end;
// none when it cannot be read).
std::string BytesOf(int fd, off_t offset, std::size_t length);

// Whether the open file `a` from `fromA` on holds byte for byte what `b`
// holds from `fromB` on.
bool SameBytes(int a, off_t fromA, int b, off_t fromB);

}  // namespace zelvan

#endif  // ZELVAN_FILEBYTES_H
