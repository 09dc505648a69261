// The review window's settings file and mapping-memory readers on arbitrary bytes.
#include "fuzz_support.h"
#include "mapping_memory.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::writeScratch("file.txt", data, size);
    (void)loadSettings(path);
    InputPaths paths;
    paths.xdfPath = "a.xdf";
    std::vector<SavedMapping> records;
    (void)readMappingFile(path, paths, records);
    return 0;
}
