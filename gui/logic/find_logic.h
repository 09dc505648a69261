#pragma once
// Per-side search state of the find bars: matching, stepping, status texts
// and the pane context menu's texts.
#include <cstdint>
#include <string>
#include <vector>

enum class FindSide { Source, Destination };

struct FindCache {
    std::vector<uint32_t> matches;  // character offsets into the side's text, ascending
    int32_t current = -1;           // index into matches; -1 = no current match
    std::string term;               // the text matches was computed for, as typed
    bool valid = false;
};

// Forgets the matches (a new result, or no result on view); the term stays.
void invalidateFindCache(FindCache& cache);

// Every non-overlapping occurrence of needle in haystack, ascending; none for an empty needle.
std::vector<uint32_t> findAllOccurrences(const std::string& haystack, const std::string& needle);

// Recomputes the matches of editText in loweredText unless they are current.
// Without a result the cache is emptied. True when the matches were recomputed.
bool rebuildFindMatches(FindCache& cache, bool haveResult, const std::string& editText,
                        const std::string& loweredText);

// What the status and hint labels of one side should read; an unset flag
// leaves that label as it is.
struct FindLabels {
    bool setStatus = false;
    std::string status;
    bool setHint = false;
    std::string hint;
};

inline constexpr char kFindNoResultStatus[] = "Run a port first";

// The labels after an edit change, a focus change (stepped false) or a step.
FindLabels findStatusLabels(FindCache& cache, bool haveResult, const std::string& editText,
                            const std::string& loweredText, bool stepped);

// One press of "Find Next" (next true) or "Find Prev". When moved is set,
// the pane selects length characters from offset and centres that line.
struct FindStepOutcome {
    bool moved = false;
    uint32_t offset = 0;
    uint32_t length = 0;
    FindLabels labels;
};
FindStepOutcome stepFind(FindCache& cache, bool haveResult, const std::string& editText,
                         const std::string& loweredText, bool next);

// The pane selection [start, end) as text; false when there is none (empty,
// reversed or past the end of text).
bool paneSelectionText(const std::string& text, uint32_t start, uint32_t end, std::string& selected);

// Menu label of a selection: CR and LF shown as blanks, cut to 40 characters plus "...".
std::string paneMenuLabel(const std::string& selected);
// Item 5005 (sourceSide) or 5006: the search offered for the selection.
std::string paneSearchItemText(bool sourceSide, const std::string& label, const std::string& targetName);

enum PaneMenuId : uint32_t {
    kMenuSearchInSource = 5005,
    kMenuSearchInDestination = 5006,
};
inline constexpr char kNoSelectionItemText[] = "Select some text in this pane first";
