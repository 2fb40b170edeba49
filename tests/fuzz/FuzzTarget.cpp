// The libFuzzer entry of one target; CADENTIX_FUZZ_CHECK names the check it runs.

#include "FuzzChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Found = CADENTIX_FUZZ_CHECK(Data, Size);
    if (!Found.empty()) {
        std::fprintf(stderr, "cadentix fuzz: %s\n", Found.c_str());
        std::abort();
    }
    return 0;
}
