#pragma once
// The four listing panes: their header texts, which side they belong to, and
// the byte address under a caret position.
#include <cstdint>
#include <string>

#include "listing/listing.h"

// One listing pane with its header. Ids are the control ids of the main window.
struct PaneDescription {
    int paneId = 0;
    int headerId = 0;
    const char* caption = "";
    bool sourceSide = true;
    const char* displayName = "";
    int sourceMember = 0;       // pane searched by "Search in Source" from this pane
    int destinationMember = 0;  // pane searched by "Search in Destination"
};

// The four panes in the order 1037, 1038, 1039, 1040.
const PaneDescription* paneDescriptions();
int paneDescriptionCount();
// The description of a pane id, or nullptr for any other id.
const PaneDescription* findPaneDescription(int paneId);

const char* activePaneMarker(bool sourceSide);

// Header line: marker when active, the caption, and the cursor part when address is not 0.
std::string paneHeaderText(const std::string& caption, uint32_t address, bool active, bool sourceSide);

// Byte address under a character offset of the listing's text; 0 when there is none.
uint32_t addressAtCaret(const Listing& listing, uint32_t offset);
