/*
 * Remembers manual and not-applicable decisions for each set of five input paths. A key hashed
 * from the case-folded paths names the memory file. The file repeats the five paths as a header,
 * then holds one comma-separated line per decision. mappingFileText and writeMappingFile produce
 * it. readMappingFile rejects a header naming other paths, and applySavedMappings lays the records
 * over a fresh result and counts those it could not place.
 */
#include "mapping_memory.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "listing/listing.h"
#include "support/safe_file.h"

// Only ASCII letters change, so non-ASCII bytes in a path compare as they are.
std::string toLowerCopy(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Each byte is XORed in, then multiplied by the prime. The 0xFF after each path marks its end, so
// splitting the same characters differently across paths gives a different key.
uint64_t hashInputString(uint64_t key, const std::string& text) {
    for (char c : toLowerCopy(text)) {
        key ^= static_cast<uint64_t>(static_cast<unsigned char>(c));
        key *= kMappingKeyPrime;
    }
    key ^= 0xFFu;
    key *= kMappingKeyPrime;
    return key;
}

// Order matters: swapping two paths changes the key. Paths that differ only in ASCII letter case
// share a key.
uint64_t mappingMemoryKeyValue(const InputPaths& paths) {
    uint64_t key = kMappingKeyStart;
    key = hashInputString(key, paths.xdfPath);
    key = hashInputString(key, paths.srcBinPath);
    key = hashInputString(key, paths.srcListingPath);
    key = hashInputString(key, paths.dstBinPath);
    key = hashInputString(key, paths.dstListingPath);
    return key;
}

std::string mappingMemoryKey(const InputPaths& paths) {
    static const char digits[] = "0123456789abcdef";
    uint64_t key = mappingMemoryKeyValue(paths);
    std::string reversed;
    // The do-while writes one digit even for key 0, giving "0". Digits come out lowest first and
    // are reversed; for example, 0x1f gives "f1" and then "1f".
    do {
        reversed += digits[key & 0xF];
        key >>= 4;
    } while (key != 0);
    return std::string(reversed.rbegin(), reversed.rend());
}

std::string mappingMemoryFileName(const InputPaths& paths) { return mappingMemoryKey(paths) + ".txt"; }

std::string mappingsFolderFor(const std::string& localAppData, const std::string& programPath) {
    // LOCALAPPDATA wins. Otherwise the program's own folder is used, and as a last resort a folder
    // relative to the current directory.
    if (!localAppData.empty()) return localAppData + "\\Orvelle\\mappings\\";
    // The system cuts a path that does not fit its 260-character buffer.
    if (!programPath.empty() && programPath.size() < 260) {
        const size_t slash = programPath.find_last_of("\\/");
        if (slash != std::string::npos) return programPath.substr(0, slash + 1) + "orvelle_mappings\\";
    }
    return "orvelle_mappings\\";
}

bool anyPathEmpty(const InputPaths& paths) {
    return paths.xdfPath.empty() || paths.srcBinPath.empty() || paths.srcListingPath.empty() ||
           paths.dstBinPath.empty() || paths.dstListingPath.empty();
}

std::string decisionLine(uint32_t srcAddress, const AddrResult& addr) {
    // MANUAL is tested first, so a row that is both manual and not applicable is written as
    // MANUAL.
    if (addr.confidence == 7) return formatHex(srcAddress) + "," + formatHex(addr.dstAddress) + ",MANUAL";
    if (addr.notApplicable) return formatHex(srcAddress) + ",0,NA";
    return std::string();
}

std::string mappingFileText(const InputPaths& paths, const std::unordered_map<uint32_t, AddrResult>& results) {
    std::string text;
    for (const std::string* path : {&paths.xdfPath, &paths.srcBinPath, &paths.srcListingPath, &paths.dstBinPath,
                                    &paths.dstListingPath}) {
        text += *path;
        text += '\n';
    }
    std::vector<uint32_t> decided;
    // Same test as in decisionLine, so every sorted address yields a non-empty line.
    for (const auto& [address, addr] : results)
        if (addr.confidence == 7 || addr.notApplicable) decided.push_back(address);
    // The hash map has no order of its own; a stable file is easier to compare.
    std::sort(decided.begin(), decided.end());
    for (uint32_t address : decided) {
        // at cannot throw here, because each address was just taken from this map.
        text += decisionLine(address, results.at(address));
        text += '\n';
    }
    return text;
}

namespace {

// Reads a field like the standard unsigned conversion in base 16.
bool readHexField(const std::string& field, uint32_t& value) {
    // Only std::exception and its subclasses become false; other exception types pass through.
    try {
        value = parseHex(field);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool writeMappingFile(const std::string& path, const std::string& bytes) {
    // A failure from writeFileSafely reaches the caller only as false; the message of the
    // exception is dropped.
    try {
        writeFileSafely(path, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool parseDecisionLine(const std::string& line, SavedMapping& record) {
    const size_t firstComma = line.find(',');
    // Rejects a line with no comma, or with nothing after the first comma.
    if (firstComma == std::string::npos || firstComma + 1 >= line.size()) return false;
    const std::string field1 = line.substr(0, firstComma);
    const size_t secondComma = line.find(',', firstComma + 1);
    const std::string field2 = line.substr(firstComma + 1, secondComma == std::string::npos
                                                               ? std::string::npos
                                                               : secondComma - firstComma - 1);
    // Fields after the third are ignored. A missing third field stays empty, which means a manual
    // decision.
    std::string field3;
    if (secondComma != std::string::npos) {
        const size_t thirdComma = line.find(',', secondComma + 1);
        field3 = line.substr(secondComma + 1,
                             thirdComma == std::string::npos ? std::string::npos : thirdComma - secondComma - 1);
    }
    SavedMapping parsed;
    if (!readHexField(field1, parsed.srcAddress)) return false;
    // A bad destination field becomes 0 and the line is kept, while a bad source field drops the
    // line. For example, "1a2b,0,NA" gives source 0x1a2b, destination 0, not applicable.
    if (!readHexField(field2, parsed.dstAddress)) parsed.dstAddress = 0;
    // Only exactly "NA" marks not applicable; "MANUAL" or any other text counts as manual.
    parsed.notApplicable = field3 == "NA";
    record = parsed;
    return true;
}

bool readMappingFile(const std::string& path, const InputPaths& paths, std::vector<SavedMapping>& records) {
    records.clear();
    // Binary mode keeps CR bytes, so the trailing CR is removed from each line below.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    const std::string* expected[] = {&paths.xdfPath, &paths.srcBinPath, &paths.srcListingPath, &paths.dstBinPath,
                                     &paths.dstListingPath};
    std::string line;
    for (const std::string* want : expected) {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The header match ignores ASCII case, like the key. A file with fewer than five lines, or
        // any differing path, rejects the whole file.
        if (toLowerCopy(line) != toLowerCopy(*want)) return false;
    }
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        SavedMapping record;
        // Unparsable lines are dropped without failing the read.
        if (parseDecisionLine(line, record)) records.push_back(record);
    }
    return true;
}

ReuseCounts applySavedMappings(PortResult& result, const std::vector<SavedMapping>& records) {
    ReuseCounts counts;
    // Each record counts once, so a repeated address counts twice, and the later record's values
    // win.
    for (const SavedMapping& record : records) {
        auto found = result.results.find(record.srcAddress);
        if (found == result.results.end()) {
            ++counts.missing;
            continue;
        }
        AddrResult& addr = found->second;
        if (record.notApplicable) {
            addr.notApplicable = true;
            // A not-applicable record appends its note to the existing ones, while a manual record
            // replaces them all.
            addr.confidence = 8;
            addr.dstAddress = 0;
            addr.notes.push_back(kRestoredNotApplicableNote);
        } else {
            addr.dstAddress = record.dstAddress;
            addr.confidence = 7;
            // The not-applicable mark of an earlier NA line stays: such a row
            // is written back as a MANUAL line all the same.
            addr.notes.assign(1, kRestoredNote);
            // A saved destination that no candidate offers is put first as a manual candidate with
            // score 1.0.
            const bool known = std::any_of(addr.candidates.begin(), addr.candidates.end(),
                                           [&](const Candidate& c) { return c.address == record.dstAddress; });
            if (!known) {
                Candidate manual;
                manual.address = record.dstAddress;
                manual.score = 1.0;
                manual.method = "manual";
                manual.detail = kRestoredNote;
                addr.candidates.insert(addr.candidates.begin(), manual);
            }
        }
        ++counts.applied;
    }
    return counts;
}

std::string reuseQuestionText(std::size_t count) {
    return "Found " + std::to_string(count) +
           " previously confirmed mapping(s) for this EXACT set of five files\n"
           "(same Source XDF, Source BIN/LST, and Dest BIN/LST as a prior run).\n\n"
           "Load them now, applying your earlier confirmations on top of this fresh port?\n"
           "(Choose No to start fresh and ignore the saved mappings.)";
}

std::string reuseDeclinedText(std::size_t count) {
    return "Starting fresh - " + std::to_string(count) +
           " previously saved mapping(s) for these files were NOT applied.";
}

std::string reuseAppliedText(const ReuseCounts& counts) {
    std::string text = "Reused " + std::to_string(counts.applied) + " previously confirmed mapping(s)";
    // The missing part appears only when some saved address was not found.
    if (counts.missing > 0)
        text += " (" + std::to_string(counts.missing) + " no longer applied - address not present in this XDF)";
    return text + ".";
}

std::string mappingSaveFailedText(const std::string& path) {
    return "could not save confirmed-mapping memory to " + path;
}
