// Extracts arbitrary bytes as a ZIP update archive into a throw-away folder; see
// extraction_sandbox.h for what aborts. Failing with one report is fine for broken input.
#include "extraction_sandbox.h"

#include "softwareupdate/extract/minizip_unzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz_sandbox::extract_and_check(&vantel::minizipcxx::unzip, data, size);
    return 0;
}
