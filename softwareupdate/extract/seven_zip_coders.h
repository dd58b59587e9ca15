#pragma once

#include "seven_zip_reader.h"

#include <cstdint>
#include <vector>

namespace vantel::archive::seven_zip {

// Whether sizing folder `f`'s decoders needs to know which output feeds which input, and
// which inputs read packed streams: only for BCJ2, whose side streams are read whole and whose
// bindings decide whether libarchive decodes it. A BCJ2 folder larger than each of its
// streams through a coder of its own (five coders, eight inputs and five outputs) throws
// unknown_layout naming its chain. Keeping these for other folders would cost memory many
// times the header's bytes.
[[nodiscard]] bool needs_bindings(const folder &f, std::uint64_t in_streams,
                                  std::uint64_t out_streams);

// Checks that libarchive decodes folder `f`'s chain of coders, and sizes what its decoders
// reserve, its outputs unpacking to `sizes` and its packed streams being `pack_sizes` from
// `pack_index` on: f.declared_memory is the largest dictionary (with liblzma's state) or PPMd
// model any coder declares, which libarchive allocates whole and fills as far as the data go;
// f.side_streams the size of BCJ2's three side streams, which libarchive reads whole before
// the first byte comes out. Copy, Deflate, BZip2 and the branch filters take a fixed few
// megabytes at most. Sets f.bcj2, f.bzip2 and f.ppmd. Throws unknown_layout naming the chain
// when libarchive does not decode it (marked encrypted when 7zAES is in it), with a BCJ2
// folder's bindings as 7-Zip's -mb switches or the BCJ2 stream PPMd packs, or LZMA's literal
// bits when there are more than liblzma decodes; damaged for other properties it cannot read.
void size_decoders(folder &f, const std::vector<std::uint64_t> &sizes,
                   const std::vector<std::uint64_t> &pack_sizes, std::uint64_t pack_index);

} // namespace vantel::archive::seven_zip
