/*
 * Keeps, for one side, the offsets of every match of the typed term in that side's lowered text,
 * together with the index of the current match. findStatusLabels and stepFind both call
 * rebuildFindMatches first. Matches are therefore recomputed only when the term differs from the
 * cached one or the cache was invalidated, so a change of text needs invalidateFindCache. Stepping
 * wraps around the matches and returns the offset and length for the pane to select.
 */
#include "find_logic.h"

#include "mapping_memory.h"

void invalidateFindCache(FindCache& cache) {
    cache.valid = false;
    cache.matches.clear();
    cache.current = -1;
}

std::vector<uint32_t> findAllOccurrences(const std::string& haystack, const std::string& needle) {
    std::vector<uint32_t> found;
    if (needle.empty()) return found;
    size_t at = haystack.find(needle);
    while (at != std::string::npos) {
        found.push_back(static_cast<uint32_t>(at));
        // Resuming after the end of a match keeps occurrences apart: "aa" in "aaaa" gives 0 and 2,
        // not 1.
        at = haystack.find(needle, at + needle.size());
    }
    return found;
}

bool rebuildFindMatches(FindCache& cache, bool haveResult, const std::string& editText,
                        const std::string& loweredText) {
    if (!haveResult) {
        invalidateFindCache(cache);
        return false;
    }
    // The cache is keyed by the term as typed. A new text with the same term keeps the old matches
    // until invalidateFindCache runs. Only the needle is lowered here, so matching ignores case
    // only when the caller passes the text already lowered.
    if (cache.valid && editText == cache.term) return false;
    cache.valid = true;
    cache.term = editText;
    cache.current = -1;
    cache.matches = findAllOccurrences(loweredText, toLowerCopy(editText));
    return true;
}

namespace {

FindLabels labels(const std::string& status, const std::string& hint) {
    FindLabels out;
    out.setStatus = true;
    out.status = status;
    out.setHint = true;
    out.hint = hint;
    return out;
}

FindLabels statusOnly(const std::string& status) {
    FindLabels out;
    out.setStatus = true;
    out.status = status;
    return out;
}

} // namespace

FindLabels findStatusLabels(FindCache& cache, bool haveResult, const std::string& editText,
                            const std::string& loweredText, bool stepped) {
    if (!haveResult) return statusOnly(kFindNoResultStatus);
    rebuildFindMatches(cache, haveResult, editText, loweredText);
    const size_t n = cache.matches.size();
    // Checked after the rebuild, which stores no matches for an empty term.
    if (editText.empty()) return labels("Ready", "Type to search.");
    if (n == 0) return labels("0 results", "Try another term.");
    if (!stepped || cache.current < 0)
        return labels(std::to_string(n) + (n == 1 ? " result" : " results"), "Next/Prev to jump.");
    return labels(std::to_string(cache.current + 1) + " of " + std::to_string(n), "Next/Prev to step through.");
}

FindStepOutcome stepFind(FindCache& cache, bool haveResult, const std::string& editText,
                         const std::string& loweredText, bool next) {
    FindStepOutcome outcome;
    if (!haveResult) {
        outcome.labels = statusOnly(kFindNoResultStatus);
        return outcome;
    }
    if (editText.empty()) {
        outcome.labels.setHint = true;
        outcome.labels.hint = "Type something to find first.";
        return outcome;
    }
    rebuildFindMatches(cache, haveResult, editText, loweredText);
    const int64_t n = static_cast<int64_t>(cache.matches.size());
    if (n == 0) {
        outcome.labels = findStatusLabels(cache, haveResult, editText, loweredText, false);
        return outcome;
    }
    int64_t i = cache.current;
    // A current index of -1, or one outside the matches, starts at the first match going forward
    // or the last going back. Otherwise the index wraps: with 5 matches, Next from 4 goes to 0 and
    // Prev from 0 goes to 4.
    if (i < 0 || i >= n)
        i = next ? 0 : n - 1;
    else
        i = next ? (i + 1) % n : (i - 1 + n) % n;
    cache.current = static_cast<int32_t>(i);
    outcome.moved = true;
    outcome.offset = cache.matches[static_cast<size_t>(i)];
    // The selection length is that of the term as typed.
    outcome.length = static_cast<uint32_t>(editText.size());
    outcome.labels = findStatusLabels(cache, haveResult, editText, loweredText, true);
    return outcome;
}

bool paneSelectionText(const std::string& text, uint32_t start, uint32_t end, std::string& selected) {
    // Requires start < end <= text size.
    if (end <= start || end > text.size()) return false;
    selected = text.substr(start, end - start);
    return true;
}

std::string paneMenuLabel(const std::string& selected) {
    std::string label = selected;
    for (char& c : label)
        if (c == '\r' || c == '\n') c = ' ';
    // The cut counts bytes, so a label is at most 43 bytes long.
    if (label.size() > 40) label = label.substr(0, 40) + "...";
    return label;
}

// Example: true, "abc" and "Source Data" give Search in Source for "abc" (Source Data).
std::string paneSearchItemText(bool sourceSide, const std::string& label, const std::string& targetName) {
    return std::string(sourceSide ? "Search in Source for " : "Search in Destination for ") + "\"" + label +
           "\" (" + targetName + ")";
}
