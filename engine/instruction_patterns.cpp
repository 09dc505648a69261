#include "instruction_patterns.h"

// Skeleton; the patterns follow.
std::string normalizeInstruction(const std::string& mnemonic, const std::string&) { return mnemonic + ":NONE"; }
void splitAtDoubleSpace(const std::string& text, std::string& head, std::string& tail) {
    head = text;
    tail.clear();
}
const std::unordered_set<std::string>& branchMnemonics() {
    static const std::unordered_set<std::string> names;
    return names;
}
void rangePatterns(const Listing&, uint32_t, uint32_t, bool, std::vector<std::string>& patterns,
                   std::vector<uint32_t>& addresses) {
    patterns.clear();
    addresses.clear();
}
