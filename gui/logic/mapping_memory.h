#pragma once
// Decisions remembered per exact set of five input paths: the memory key,
// where its file lives, the file's format and how saved decisions are put
// back on a fresh result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/records.h"
#include "settings.h"

struct SavedMapping {
    uint32_t srcAddress = 0;
    uint32_t dstAddress = 0;  // 0 for a not-applicable decision
    bool notApplicable = false;
};

// Copy with ASCII A to Z lowered; every other byte stays.
std::string toLowerCopy(const std::string& text);

// The key's start value is the published FNV-1a basis without its last
// decimal digit; existing memory files are named by keys made from it.
inline constexpr uint64_t kMappingKeyStart = 1469598103934665603ULL;
inline constexpr uint64_t kMappingKeyPrime = 1099511628211ULL;

// Mixes one path (ASCII letters folded) and its 0xFF terminator into the key.
uint64_t hashInputString(uint64_t key, const std::string& text);
uint64_t mappingMemoryKeyValue(const InputPaths& paths);
// The key as lower-case hexadecimal without leading zeros or "0x".
std::string mappingMemoryKey(const InputPaths& paths);
std::string mappingMemoryFileName(const InputPaths& paths);

// Folder of the memory files, ending in a backslash. localAppData is the value
// of LOCALAPPDATA (empty when unset); programPath the running program's path
// as the system reported it (empty when unknown).
std::string mappingsFolderFor(const std::string& localAppData, const std::string& programPath);

// True when any of the five paths is empty: such a set has no memory.
bool anyPathEmpty(const InputPaths& paths);

// The memory line of one address, without line end; empty when it carries no decision.
std::string decisionLine(uint32_t srcAddress, const AddrResult& addr);
// The whole memory file: the five paths, then the decision lines in
// ascending source address, every line ended by LF.
std::string mappingFileText(const InputPaths& paths, const std::unordered_map<uint32_t, AddrResult>& results);

// Writes bytes to path through a temporary file beside it that then replaces
// the old file, so that a failed write never leaves half a memory. False when
// any step failed (the old file then stays as it was).
bool writeMappingFile(const std::string& path, const std::string& bytes);

// Reads one decision line (CR already removed). False when the line is skipped.
bool parseDecisionLine(const std::string& line, SavedMapping& record);
// Reads the memory file at path for these paths. False when it cannot be read
// or its header names other paths; records is emptied first.
bool readMappingFile(const std::string& path, const InputPaths& paths, std::vector<SavedMapping>& records);

struct ReuseCounts {
    uint32_t applied = 0;
    uint32_t missing = 0;  // saved addresses the result no longer holds
};
// Puts saved decisions on the result's addresses, in record order.
ReuseCounts applySavedMappings(PortResult& result, const std::vector<SavedMapping>& records);

inline constexpr char kReuseCaption[] = "Orvelle - Reuse Previous Mappings?";
inline constexpr char kRestoredNote[] = "Restored from previously saved mappings for this exact file set.";
inline constexpr char kRestoredNotApplicableNote[] =
    "Restored from previously saved mappings for this exact file set (marked Not Applicable).";

std::string reuseQuestionText(std::size_t count);
std::string reuseDeclinedText(std::size_t count);
std::string reuseAppliedText(const ReuseCounts& counts);
// Warning text (appendWarning adds "WARNING: ") for a memory that could not be written.
std::string mappingSaveFailedText(const std::string& path);
