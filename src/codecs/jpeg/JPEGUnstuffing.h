// The byte stuffing of a JPEG scan's entropy-coded data taken out (T.81 B.1.1.5, F.1.2.3: an FF data
// byte is written FF 00), with the restart markers RST0..RST7 taken out and their places noted, for
// both JPEG decoders. The data is copied into a buffer of the decoder's own: the frame's bytes are
// read, never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calyxa {

// Where the data of a scan ends, and what an FF is that is neither stuffing nor a restart marker.
enum class TScanEnd {
    // At the first other marker (the segment after the scan, or EOI), the rule of T.81 B.1.1.5; an
    // FF before another FF is a fill byte (B.1.1.2) and goes, and so does an FF as the last byte.
    AtMarker,
    // Only at EOI: any other FF is kept as a data byte, for encoders of lossless JPEG that did not
    // stuff; the data is one scan up to the end of the fragment.
    AtEndOfImage,
};

// Copies the scan data of d[pos .. size) into out (room for size - pos bytes, apart from d) without
// its stuffing and returns how many bytes it wrote; pos is left at the marker that ended the scan
// (size when none did). restarts receives, ascending, the position in out at which each restart
// marker stood: where the next interval's data begins.
size_t UnstuffScan(const uint8_t* d, size_t size, size_t& pos, uint8_t* out, std::vector<size_t>& restarts,
                   TScanEnd end);

} // namespace calyxa
