#pragma once
// Choices and texts of the Browse buttons and the two exports.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/xdf_item.h"
#include "review_rows.h"
#include "xml/xml_node.h"

// File-type filters in the dialogs' form: description and pattern pairs, each
// NUL-terminated, the list ended by one more NUL.
std::string xdfFileFilter();
std::string binaryFileFilter();
std::string listingFileFilter();
std::string csvFileFilter();

enum class ExportKind { PortedXdf, ReportCsv };

const char* exportDefaultName(ExportKind kind, bool onlyDisplayed);
const char* exportDefaultExtension(ExportKind kind);

// The item elements of the displayed rows (one per item, however many rows it shows).
std::unordered_set<const orvl::XmlNode*> displayedItemNodes(const std::vector<DisplayedRow>& rows);
// The address entries of the displayed rows, by identity.
std::unordered_set<const AddressEntry*> displayedEntries(const std::vector<DisplayedRow>& rows);

inline constexpr char kRunPortFirstText[] = "Run a port first.";
inline constexpr char kErrorCaption[] = "Orvelle - Error";
inline constexpr char kInfoCaption[] = "Orvelle";

std::string portedXdfExportedText(const std::string& path, uint32_t updated, bool onlyDisplayed);
std::string reportCsvExportedText(const std::string& path);
