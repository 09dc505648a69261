/*
 * Turns the focused row's records into the text and pane moves of its views, and turns an address
 * into a selection and scroll position. candidateCallSiteView and stepCallSiteIndices both look
 * first at the previewed candidate's evidence and then at the destination code references. The
 * stepping function also falls back to the source references. Both clamp the indices through
 * clampedRefIndex and write the result back to the caller's variable.
 */
#include "focused_views_logic.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string fixed2(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

// rfind starting at position 0 can only match there, so this is a prefix test that never searches
// the rest of the text.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Lower-case hexadecimal with no leading zeros and no "0x", so callers add the prefix themselves;
// for example, 0x1A2B gives "1a2b".
std::string lowerHex(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(value));
    return buf;
}

// Uses the same "  |  " separator the notes use among themselves; empty notes leave the line as it
// was.
std::string withAutoNotes(std::string line, const std::string& autoNotes) {
    if (!autoNotes.empty()) line += "  |  " + autoNotes;
    return line;
}

}  // namespace

std::string alternateLineText(const Candidate& candidate) {
    std::string line = formatHex(candidate.address) + "  score=" + fixed2(candidate.score) +
                       "  [" + candidate.method + "]";
    if (candidate.sequenceConsistent) line += "  [SEQ-CONSISTENT]";
    return line;
}

std::string autoCheckNotes(const AddrResult& addr) {
    // Only notes beginning with one of these texts are kept, compared case-sensitively. The kept
    // notes stay in their own order, and a note matching several prefixes is added once.
    static const char* const prefixes[] = {
        "AUTO-VERIFIED",  "NOTE: DATA-PATTERN", "Data-pattern check", "SEQUENCE-CONSISTENT",
        "Sequence check", "AUTO-PROMOTED",      "NOTE (not demoted",
    };
    std::string out;
    for (const std::string& note : addr.notes) {
        bool wanted = false;
        for (const char* prefix : prefixes)
            if (startsWith(note, prefix)) wanted = true;
        if (!wanted) continue;
        if (!out.empty()) out += "  |  ";
        out += note;
    }
    return out;
}

// The conflict warning ends in the separator, so the scored part follows on the same line. For
// example, score 0.9 and margin 0.134 print as "score=0.90  margin=0.13".
std::string matchQualityText(const EvidenceItem& item) {
    std::string text;
    if (item.conflict)
        text += "CONFLICT: ordinal-based reading (shown) vs. nearest-code-position reading "
                "disagree - alternate candidate is 0x" +
                lowerHex(item.altTarget) + " - compare both before trusting either.  |  ";
    text += "Match quality: score=" + fixed2(item.matchScore) + "  margin=" +
            fixed2(item.matchMargin) + "  sub length=" + std::to_string(item.matchLength) +
            " instr" + "  mutual-best=" + (item.mutualBest ? "yes" : "no") + "  ->  " +
            (item.trusted ? "TRUSTED" : "NOT TRUSTED - verify manually");
    return text;
}

int32_t clampedRefIndex(int32_t index, std::size_t count) {
    if (index < 0 || static_cast<std::size_t>(index) >= count) return 0;
    return index;
}

// Each index used is clamped and written back, so an index left over from another candidate
// restarts at the first site.
CallSiteView candidateCallSiteView(const AddrResult* focused, const Candidate* previewed,
                                   int32_t& callSiteIndex, const std::vector<CodeRef>& srcCodeRefs,
                                   const std::vector<CodeRef>& dstCodeRefs,
                                   int32_t& dstCodeRefIndex) {
    // The check notes belong to the focused address, not to the previewed candidate, so they are
    // added in every branch.
    const std::string autoNotes = focused ? autoCheckNotes(*focused) : std::string();
    CallSiteView view;
    // With nothing previewed, the call-site line stays empty. The source pane is reset only when
    // it has no references of its own, and otherwise stays where it is.
    if (!previewed) {
        view.matchQualityLine = autoNotes.empty() ? std::string(kNoMatchQualityText) : autoNotes;
        if (srcCodeRefs.empty()) view.srcCallingPane = PaneMove{true, true, 0};
        view.dstCallingPane = PaneMove{true, true, 0};
        return view;
    }
    if (!previewed->evidence.empty()) {
        const std::size_t n = previewed->evidence.size();
        callSiteIndex = clampedRefIndex(callSiteIndex, n);
        const EvidenceItem& item = previewed->evidence[static_cast<std::size_t>(callSiteIndex)];
        view.dstCallingPane = PaneMove{true, false, item.dstInstruction};
        // A source instruction of 0 means the evidence item has none, so the source pane keeps its
        // place.
        if (item.srcInstruction != 0) view.srcCallingPane = PaneMove{true, false, item.srcInstruction};
        // Shown 1-based, so index 0 of 3 reads "Call site 1 of 3".
        view.callSiteLine = "Call site " + std::to_string(callSiteIndex + 1) + " of " +
                            std::to_string(n) + " (" + (item.hard ? "hard" : "weak") +
                            ") - source and destination panes below are synced to this same "
                            "reference";
        view.matchQualityLine = withAutoNotes(matchQualityText(item), autoNotes);
        return view;
    }
    // Without scored evidence, the destination references stand in, and the source pane is left
    // untouched.
    if (!dstCodeRefs.empty()) {
        const std::size_t m = dstCodeRefs.size();
        dstCodeRefIndex = clampedRefIndex(dstCodeRefIndex, m);
        const CodeRef& ref = dstCodeRefs[static_cast<std::size_t>(dstCodeRefIndex)];
        view.dstCallingPane = PaneMove{true, false, ref.instruction};
        view.callSiteLine = "Dest call site " + std::to_string(dstCodeRefIndex + 1) + " of " +
                            std::to_string(m) + " (found via general code search - " +
                            (ref.hard ? "exact" : "loose") +
                            " reference, no formal match score)";
        view.matchQualityLine = withAutoNotes(
            "Match quality: n/a - " + previewed->method +
                " (no scored cross-reference for this candidate, but a general code reference "
                "to its address was found and is shown)",
            autoNotes);
        return view;
    }
    // Neither source exists, so the destination pane is reset while the untouched source pane
    // keeps showing its own references.
    view.callSiteLine = "Call site: n/a for this candidate";
    view.matchQualityLine = withAutoNotes(
        "Match quality: n/a - " + previewed->method +
            " (no code cross-reference found anywhere for this candidate - the source calling "
            "code pane below still shows this address's own code references, if any)",
        autoNotes);
    view.dstCallingPane = PaneMove{true, true, 0};
    return view;
}

int32_t cyclicStep(int32_t index, std::size_t count, bool forward) {
    if (count == 0) return 0;
    const int64_t n = static_cast<int64_t>(count);
    const int64_t current = clampedRefIndex(index, count);
    // Widened to 64 bits so that adding n keeps the sum non-negative: going back from 0 in a list
    // of 3 gives (0 - 1 + 3) % 3 = 2. An out-of-range index is first clamped to 0, so going
    // forward from 7 in a list of 3 gives 1.
    return static_cast<int32_t>((current + (forward ? 1 : -1) + n) % n);
}

// Only the one chosen index changes, and the returned kind says which one it was.
CallSiteStepKind stepCallSiteIndices(const Candidate* previewed, int32_t& callSiteIndex,
                                     const std::vector<CodeRef>& dstCodeRefs,
                                     int32_t& dstCodeRefIndex,
                                     const std::vector<CodeRef>& srcCodeRefs,
                                     int32_t& srcCodeRefIndex, bool forward) {
    if (previewed && !previewed->evidence.empty()) {
        callSiteIndex = cyclicStep(callSiteIndex, previewed->evidence.size(), forward);
        return CallSiteStepKind::Evidence;
    }
    if (!dstCodeRefs.empty()) {
        dstCodeRefIndex = cyclicStep(dstCodeRefIndex, dstCodeRefs.size(), forward);
        return CallSiteStepKind::DestinationRefs;
    }
    if (!srcCodeRefs.empty()) {
        srcCodeRefIndex = cyclicStep(srcCodeRefIndex, srcCodeRefs.size(), forward);
        return CallSiteStepKind::SourceRefs;
    }
    return CallSiteStepKind::None;
}

// The index is used as given, with no clamping.
std::string sourceCallSiteText(int32_t srcCodeRefIndex, std::size_t count) {
    return "Source call site " + std::to_string(srcCodeRefIndex + 1) + " of " +
           std::to_string(count) + " (no destination reference found for this candidate)";
}

LineSelection addressLineSelection(const Listing& listing, uint32_t address) {
    LineSelection sel;
    if (listing.lineStarts.empty()) return sel;
    uint32_t line = 0;
    const uint32_t exact = rawIndexAt(listing, address);
    if (exact != kNoLine) {
        line = exact;
    } else {
        // Greatest instruction address below the one asked for.
        auto it = std::lower_bound(listing.lineAddresses.begin(), listing.lineAddresses.end(),
                                   address);
        if (it != listing.lineAddresses.begin()) {
            const uint32_t below = rawIndexAt(listing, *(it - 1));
            if (below != kNoLine) line = below;
        }
    }
    // Stay inside the text even if the index and the raw lines disagree.
    if (line >= listing.lineStarts.size() || line >= listing.rawLines.size()) line = 0;
    sel.empty = false;
    sel.line = line;
    sel.start = listing.lineStarts[line];
    sel.end = sel.start + static_cast<uint32_t>(rawLineText(listing, line).size());
    return sel;
}

// Text height plus external leading, for example 13 + 2 = 15.
int32_t paneLineHeight(bool haveDc, int32_t tmHeight, int32_t tmExternalLeading) {
    if (!haveDc) return 16;
    const int32_t h = tmHeight + tmExternalLeading;
    return h < 1 ? 16 : h;
}

int32_t centredFirstLine(int32_t line, int32_t clientHeight, int32_t lineHeight) {
    const int32_t h = std::max(clientHeight, 1);
    const int32_t v = std::max(h / std::max(lineHeight, 1), 1);
    return std::max(line - v / 2, 0);
}
