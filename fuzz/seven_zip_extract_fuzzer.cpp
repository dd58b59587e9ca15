// Extracts arbitrary bytes as a 7z update archive into a throw-away folder; see
// extraction_sandbox.h for what aborts. Failing with one report is fine for broken input.
// Mutated inputs keep their header checksums right (seven_zip_crc.h).
#include "extraction_sandbox.h"
#include "seven_zip_crc.h"

#include "softwareupdate/extract/lzma_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz_sandbox::extract_and_check(&vantel::lzmacxx::decode, data, size);
    return 0;
}
