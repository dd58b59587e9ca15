#pragma once

#include "seven_zip_reader.h"

#include <cstdint>
#include <vector>

namespace vantel::archive::seven_zip {

// Whether sizing folder `f`'s decoders needs to know which output feeds which input, and
// which inputs read packed streams: only for BCJ2, whose side streams are read whole. A BCJ2
// folder larger than the two forms libarchive decodes (four coders, seven inputs and four
// outputs at most) throws unknown_layout. Keeping these for other folders would cost memory
// many times the header's bytes.
[[nodiscard]] bool needs_bindings(const folder &f, std::uint64_t in_streams,
                                  std::uint64_t out_streams);

// Sizes what libarchive allocates to decode folder `f`, whose outputs unpack to `sizes` and
// whose packed streams are `pack_sizes` from `pack_index` on, as its coders declare it, into
// f.decoder_memory: LZMA and LZMA2 what liblzma counts for their dictionary, PPMd its model,
// BCJ2 its three side streams, which libarchive reads whole before the first byte comes out
// (also in f.side_streams). Copy, Deflate, BZip2 and the branch filters take a fixed few
// megabytes at most. Sets f.bcj2 and f.bzip2. Throws unknown_layout for a coder libarchive
// does not decode, damaged for properties it cannot read.
void size_decoders(folder &f, const std::vector<std::uint64_t> &sizes,
                   const std::vector<std::uint64_t> &pack_sizes, std::uint64_t pack_index);

} // namespace vantel::archive::seven_zip
