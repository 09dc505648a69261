// The review window's settings file and mapping-memory readers on arbitrary
// bytes. The paths that the memory file must name are taken from the input's
// own first five lines, so that the decision lines are read too; what the
// readers give is written back and read again.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mapping_memory.h"
#include "settings.h"

namespace {

// The first count lines (without LF, one trailing CR dropped); fewer when the
// input ends before.
std::vector<std::string> leadingLines(const std::string& text, size_t count) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (lines.size() < count && pos < text.size()) {
        size_t lf = text.find('\n', pos);
        if (lf == std::string::npos) lf = text.size();
        std::string line = text.substr(pos, lf - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = lf + 1;
    }
    return lines;
}

bool endsWithCr(const std::string& text) { return !text.empty() && text.back() == '\r'; }

std::vector<std::string> fieldsOf(const InputPaths& p) {
    return {p.xdfPath, p.srcBinPath, p.srcListingPath, p.dstBinPath, p.dstListingPath};
}

void checkSettings(const std::string& input, const std::string& path) {
    const InputPaths loaded = loadSettings(path);
    std::vector<std::string> expected = leadingLines(input, 5);
    expected.resize(5);
    if (fieldsOf(loaded) != expected) fuzzsupport::finding("settings fields differ from the file's lines");

    // A field that still ends in CR cannot come back through a line end.
    bool crAtEnd = false;
    for (const std::string& field : expected) crAtEnd = crAtEnd || endsWithCr(field);
    std::string error;
    const std::string copy = fuzzsupport::scratchPath("settings.ini");
    const bool saved = writeSettingsVerified(copy, loaded, error);
    if (saved == crAtEnd) fuzzsupport::finding("settings save verified wrongly");
    if (!saved && error != "read-back after save did not match what was written (path: " + copy + ")")
        fuzzsupport::finding("settings save failed with another reason");
    if (saved && !samePaths(loadSettings(copy), loaded)) fuzzsupport::finding("saved settings read back differently");
}

struct Decision {
    uint32_t confidence;
    uint32_t dstAddress;
    bool notApplicable;
    bool operator==(const Decision& o) const {
        return confidence == o.confidence && dstAddress == o.dstAddress && notApplicable == o.notApplicable;
    }
};

// A result that holds every saved address, with the records applied.
PortResult resultWith(const std::vector<SavedMapping>& records) {
    PortResult result;
    for (const SavedMapping& r : records) result.results[r.srcAddress];
    const ReuseCounts counts = applySavedMappings(result, records);
    if (counts.applied != records.size() || counts.missing != 0) fuzzsupport::finding("saved decisions not applied");
    return result;
}

void checkMappingMemory(const std::string& input, const std::string& path) {
    const std::vector<std::string> header = leadingLines(input, 5);
    InputPaths paths;
    if (header.size() == 5) paths = InputPaths{header[0], header[1], header[2], header[3], header[4]};
    std::vector<SavedMapping> records{SavedMapping{1, 2, true}};

    // The file of another set of paths is refused; letter case does not count.
    const InputPaths other{"C:\\Port\\A.xdf", "a.bin", "a.lst", "b.bin", "b.lst"};
    bool same = header.size() == 5;
    for (size_t i = 0; same && i < 5; ++i) same = toLowerCopy(header[i]) == toLowerCopy(fieldsOf(other)[i]);
    if (readMappingFile(path, other, records) != same) fuzzsupport::finding("memory header compared wrongly");
    if (!same && !records.empty()) fuzzsupport::finding("records left after a refused memory file");

    const bool read = readMappingFile(path, paths, records);
    if (read != (header.size() == 5)) fuzzsupport::finding("memory header read wrongly");
    if (!read) {
        if (!records.empty()) fuzzsupport::finding("records left after a refused memory file");
        return;
    }

    // The memory written from the restored decisions restores the same ones.
    const PortResult restored = resultWith(records);
    for (const std::string& field : header)
        if (endsWithCr(field)) return;
    const std::string copy = fuzzsupport::scratchPath("memory.txt");
    if (!writeMappingFile(copy, mappingFileText(paths, restored.results))) fuzzsupport::finding("memory not written");
    std::vector<SavedMapping> again;
    if (!readMappingFile(copy, paths, again)) fuzzsupport::finding("written memory refused");
    const PortResult restoredAgain = resultWith(again);
    for (const auto& kv : restored.results) {
        const AddrResult& a = kv.second;
        const AddrResult& b = restoredAgain.results.count(kv.first) ? restoredAgain.results.at(kv.first) : AddrResult();
        const bool decided = a.confidence == 7 || a.notApplicable;
        const Decision want = decided ? Decision{a.confidence, a.dstAddress, a.confidence != 7}
                                      : Decision{8, 0, false};
        if (!(Decision{b.confidence, b.dstAddress, b.notApplicable} == want))
            fuzzsupport::finding("decisions differ after the memory was written and read again");
    }
    if (mappingMemoryKey(paths).empty() || mappingMemoryKey(paths).size() > 16 ||
        (mappingMemoryKey(paths).size() > 1 && mappingMemoryKey(paths)[0] == '0'))
        fuzzsupport::finding("memory key out of shape");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzzsupport::writeScratch("file.txt", data, size);
    checkSettings(input, path);
    checkMappingMemory(input, path);
    return 0;
}
