/*
 * Parses XML text from a byte cursor into a list of top-level shared nodes: elements with name,
 * attributes and children, comments, and non-blank text. Elements nest through an explicit stack
 * of open elements, and processing instructions are skipped. Broken or malformed input never stops
 * the parse: unclosed tags, quotes and comments run to the end of the text, and end tags close by
 * position, not by name. Attribute values and text are unescaped for the five named entities and
 * for numeric references.
 */
#include "plain_xml_reader.h"

#include <cstring>

#include "support/number_text.h"

namespace reference {

namespace {

// Position is a byte offset into text, and each read checks it against length first.
struct XmlCursor {
    const char* text = nullptr;
    size_t length = 0;
    size_t position = 0;
};

using orvl::XmlNode;
using orvl::XmlNodePtr;

std::string readXmlName(XmlCursor& c);
void skipXmlWhitespace(XmlCursor& c);
std::string plainXmlUnescapeRaw(const std::string& raw);

// Classified as in the "C" locale, whatever the file's encoding.
bool isXmlSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':';
}

bool atEnd(const XmlCursor& c) { return c.position >= c.length; }

// Needs position at or below length, or the subtraction wraps.
bool startsWith(const XmlCursor& c, const char* token) {
    const size_t n = std::strlen(token);
    return c.length - c.position >= n && std::memcmp(c.text + c.position, token, n) == 0;
}

// Position of the first occurrence of token at or after from, or npos.
size_t findFrom(const XmlCursor& c, size_t from, const char* token) {
    const size_t n = std::strlen(token);
    if (c.length < n) return std::string::npos;
    for (size_t i = from; i + n <= c.length; ++i)
        if (c.text[i] == token[0] && std::memcmp(c.text + i, token, n) == 0) return i;
    return std::string::npos;
}

size_t findByte(const XmlCursor& c, size_t from, char byte) {
    if (from >= c.length) return std::string::npos;
    const void* hit = std::memchr(c.text + from, byte, c.length - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - c.text) : std::string::npos;
}

// An unclosed instruction consumes the rest of the text.
void skipProcessingInstruction(XmlCursor& c) {
    const size_t close = findFrom(c, c.position, "?>");
    c.position = close == std::string::npos ? c.length : close + 2;
}

// The attribute list and the end of a start tag whose "<" is already behind
// the cursor. True when the element goes on with children.
bool readStartTag(XmlCursor& c, XmlNode& element) {
    element.name = readXmlName(c);
    skipXmlWhitespace(c);
    while (!atEnd(c)) {
        const char here = c.text[c.position];
        if (here == '>' || here == '/') break;
        // before lets the loop tell whether this round consumed anything. Without the single-byte
        // step below, a byte that is neither a name nor "=" would loop forever.
        const size_t before = c.position;
        std::string attrName = readXmlName(c);
        skipXmlWhitespace(c);
        std::string value;
        // Only a quoted value is read. In a=b the b is left for the next round and read as an
        // attribute of its own, so a and b both get empty values. An unclosed quote takes the rest
        // of the text.
        if (!atEnd(c) && c.text[c.position] == '=') {
            ++c.position;
            skipXmlWhitespace(c);
            if (!atEnd(c) && (c.text[c.position] == '"' || c.text[c.position] == '\'')) {
                const char quote = c.text[c.position++];
                const size_t close = findByte(c, c.position, quote);
                const size_t stop = close == std::string::npos ? c.length : close;
                value = plainXmlUnescapeRaw(std::string(c.text + c.position, stop - c.position));
                c.position = close == std::string::npos ? c.length : close + 1;
            }
        }
        if (!attrName.empty()) {
            element.attributes.emplace_back(std::move(attrName), std::move(value));
        } else if (c.position == before) {
            // A byte that starts nothing here (a "!", a full stop, a stray
            // quote, a byte above 127): step over it.
            ++c.position;
        }
        skipXmlWhitespace(c);
    }
    // Text ending inside the tag gives an element without children. A "/" ends the tag as
    // self-closing, with or without a ">" after it.
    if (atEnd(c)) return false;
    if (c.text[c.position] == '/') {
        ++c.position;
        if (!atEnd(c) && c.text[c.position] == '>') ++c.position;
        return false;
    }
    ++c.position;  // ">"
    return true;
}

// Precondition: the cursor is at "</".
void readEndTag(XmlCursor& c) {
    c.position += 2;  // "</"
    (void)readXmlName(c);
    skipXmlWhitespace(c);
    if (!atEnd(c) && c.text[c.position] == '>') ++c.position;
}

void skipXmlWhitespace(XmlCursor& c) {
    while (c.position < c.length && isXmlSpace(c.text[c.position]))
        ++c.position;
}

std::string readXmlName(XmlCursor& c) {
    const size_t start = c.position;
    while (c.position < c.length && isNameChar(c.text[c.position]))
        ++c.position;
    return std::string(c.text + start, c.position - start);
}

// Skips the four bytes of "<!--" and keeps the comment text raw, not unescaped. Without a closing
// "-->" the comment runs to the end of the text.
XmlNodePtr parseXmlComment(XmlCursor& c) {
    auto node = std::make_shared<XmlNode>();
    node->isComment = true;
    c.position = c.position + 4 > c.length ? c.length : c.position + 4;
    const size_t close = findFrom(c, c.position, "-->");
    const size_t stop = close == std::string::npos ? c.length : close;
    node->text.assign(c.text + c.position, stop - c.position);
    c.position = close == std::string::npos ? c.length : close + 3;
    return node;
}

// Text runs to the next "<", and a whitespace-only run gives null, so layout between tags makes no
// node. Callers skip leading whitespace first, so "<a>  hi </a>" gives the text "hi " with its
// trailing space kept.
XmlNodePtr parseXmlText(XmlCursor& c) {
    const size_t start = c.position;
    const size_t next = findByte(c, start, '<');
    c.position = next == std::string::npos ? c.length : next;
    bool blank = true;
    for (size_t i = start; i < c.position && blank; ++i)
        blank = isXmlSpace(c.text[i]);
    if (blank) return nullptr;
    auto node = std::make_shared<XmlNode>();
    node->isText = true;
    node->text = plainXmlUnescapeRaw(std::string(c.text + start, c.position - start));
    return node;
}

XmlNodePtr parseXmlElement(XmlCursor& c) {
    ++c.position;  // "<"
    // A stray end tag returns null with only the "<" consumed.
    if (!atEnd(c) && c.text[c.position] == '/') return nullptr;
    auto top = std::make_shared<XmlNode>();
    if (!readStartTag(c, *top)) return top;

    // Open elements, innermost last; nesting is followed with this stack, not
    // with recursion, so depth costs heap, not call stack.
    std::vector<XmlNode*> open{top.get()};
    while (!open.empty()) {
        skipXmlWhitespace(c);
        if (atEnd(c)) break;  // every open element ends with the text
        if (startsWith(c, "</")) {
            readEndTag(c);  // its name is not compared: it ends the innermost element
            open.pop_back();
            continue;
        }
        XmlNode& parent = *open.back();
        if (startsWith(c, "<!--")) {
            parent.children.push_back(parseXmlComment(c));
        } else if (startsWith(c, "<?")) {
            skipProcessingInstruction(c);
        } else if (c.text[c.position] == '<') {
            ++c.position;
            // The child is attached before its tag is read, so an element cut off by the end of
            // the text is still kept.
            auto child = std::make_shared<XmlNode>();
            parent.children.push_back(child);
            // Only a start tag ending in ">" is pushed. Self-closed and cut-off children need no
            // end tag.
            if (readStartTag(c, *child)) open.push_back(child.get());
        } else if (XmlNodePtr text = parseXmlText(c)) {
            parent.children.push_back(std::move(text));
        }
    }
    return top;
}

XmlNodePtr parseXmlNode(XmlCursor& c) {
    if (atEnd(c)) return nullptr;
    if (startsWith(c, "<!--")) return parseXmlComment(c);
    if (startsWith(c, "<?")) {
        skipProcessingInstruction(c);
        return nullptr;
    }
    if (c.text[c.position] == '<') return parseXmlElement(c);
    return parseXmlText(c);
}

// Whitespace between top-level nodes is skipped. Nodes that come back null (instructions, blank
// text, stray end tags) are not kept.
std::vector<XmlNodePtr> parseXmlDocument(XmlCursor& c) {
    std::vector<XmlNodePtr> nodes;
    skipXmlWhitespace(c);
    while (!atEnd(c)) {
        if (XmlNodePtr node = parseXmlNode(c)) nodes.push_back(std::move(node));
        skipXmlWhitespace(c);
    }
    return nodes;
}

// Appends the byte a converted numeric reference stands for.
void appendCharacter(std::string& out, int32_t code) {
    // Codes from 128 up become "?", so "&#65;" gives A but "&#x263A;" gives "?".
    if (code >= 128)
        out += '?';
    else
        out += static_cast<char>(static_cast<unsigned char>(static_cast<uint32_t>(code) & 0xFFu));
}

// Accepts the five named entities and numeric ones, decimal or hexadecimal with "x" or "X". On
// false, the caller copies the "&" literally.
bool decodeEntity(const char* name, size_t length, std::string& out) {
    const std::string entity(name, length);
    if (entity == "amp")
        out += '&';
    else if (entity == "lt")
        out += '<';
    else if (entity == "gt")
        out += '>';
    else if (entity == "quot")
        out += '"';
    else if (entity == "apos")
        out += '\'';
    else if (length >= 1 && name[0] == '#') {
        const bool hex = length >= 2 && (name[1] == 'x' || name[1] == 'X');
        const char* digits = name + (hex ? 2 : 1);
        int32_t code = 0;
        if (!parseLong32(digits, name + length, hex ? 16 : 10, code)) return false;
        appendCharacter(out, code);
    } else {
        return false;
    }
    return true;
}

std::string plainXmlUnescapeRaw(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    const size_t n = raw.size();
    for (size_t i = 0; i < n;) {
        if (raw[i] != '&') {
            out += raw[i++];
            continue;
        }
        // The ";" counts only within 10 bytes of the "&".
        const size_t window = n - i - 1 < 10 ? n - i - 1 : 10;
        const void* hit = std::memchr(raw.data() + i + 1, ';', window);
        const size_t nameLength = hit ? static_cast<size_t>(static_cast<const char*>(hit) - (raw.data() + i + 1)) : 0;
        if (hit && decodeEntity(raw.data() + i + 1, nameLength, out)) {
            i += nameLength + 2;
        } else {
            // An unknown or unterminated reference keeps its "&", and the bytes after it are
            // copied unchanged.
            out += '&';
            ++i;
        }
    }
    return out;
}

} // namespace

// The cursor only points into text, which is read during this call alone.
std::vector<XmlNodePtr> plainParseXmlString(const std::string& text) {
    XmlCursor cursor;
    cursor.text = text.data();
    cursor.length = text.size();
    return parseXmlDocument(cursor);
}

std::string plainXmlUnescape(const std::string& raw) { return plainXmlUnescapeRaw(raw); }

} // namespace reference
