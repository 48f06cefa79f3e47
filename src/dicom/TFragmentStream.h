// The data of encapsulated pixel data fragments read as one byte sequence.
#pragma once

#include "TStream.h"

#include <cstdint>

namespace calyxa {

// Reads forward from the first data byte of a fragment of the given length. With followItems,
// the data of the items that follow is joined on at each fragment's end, their item headers
// (FFFE,E000 and a 32-bit length) stepped over; the data ends at the sequence delimiter, at
// anything else that is not an item, or at the end of the source. Without followItems the
// data ends with the first fragment.
// The stream only reads forward: Seek reports the position (the count of data bytes read) and
// does not move. Size is an upper bound: the position plus what the source holds after its own
// position.
class TFragmentStream : public TStream {
public:
    TFragmentStream(TStream& source, int64_t firstLength, bool followItems);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

private:
    bool NextItem();

    TStream& fSource;
    int64_t fLeft;     // data bytes left in the current fragment
    bool fFollowItems;
    bool fEnded = false;
    int64_t fPos = 0;
};

} // namespace calyxa
