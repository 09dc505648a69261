#include "xml/xml_reader.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "support/input_path.h"
#include "support/number_text.h"
#include "xml/xml_node_arena.h"

using orvl::XmlNode;
using orvl::XmlNodePtr;

namespace {

// Classified as in the "C" locale, whatever the file's encoding.
bool isXmlSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':';
}

bool atEnd(const XmlCursor& c) { return c.position >= c.length; }

bool startsWith(const XmlCursor& c, const char* token, size_t n) {
    return c.length - c.position >= n && std::memcmp(c.text + c.position, token, n) == 0;
}

size_t findByte(const XmlCursor& c, size_t from, char byte) {
    if (from >= c.length) return std::string::npos;
    const void* hit = std::memchr(c.text + from, byte, c.length - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - c.text) : std::string::npos;
}

// Position of the first occurrence of the token at or after from, or npos.
size_t findFrom(const XmlCursor& c, size_t from, const char* token, size_t n) {
    for (size_t at = findByte(c, from, token[0]); at != std::string::npos; at = findByte(c, at + 1, token[0])) {
        if (c.length - at < n) return std::string::npos;
        if (std::memcmp(c.text + at, token, n) == 0) return at;
    }
    return std::string::npos;
}

void skipProcessingInstruction(XmlCursor& c) {
    const size_t close = findFrom(c, c.position, "?>", 2);
    c.position = close == std::string::npos ? c.length : close + 2;
}

// The run of name characters at the position; the cursor moves past it.
size_t scanName(XmlCursor& c) {
    const size_t start = c.position;
    while (c.position < c.length && isNameChar(c.text[c.position]))
        ++c.position;
    return c.position - start;
}

// Appends the byte a converted numeric reference stands for.
void appendCharacter(std::string& out, int32_t code) {
    if (code >= 128)
        out += '?';
    else
        out += static_cast<char>(static_cast<unsigned char>(static_cast<uint32_t>(code) & 0xFFu));
}

bool named(const char* name, size_t length, const char* entity, size_t entityLength) {
    return length == entityLength && std::memcmp(name, entity, length) == 0;
}

bool decodeEntity(const char* name, size_t length, std::string& out) {
    if (named(name, length, "amp", 3))
        out += '&';
    else if (named(name, length, "lt", 2))
        out += '<';
    else if (named(name, length, "gt", 2))
        out += '>';
    else if (named(name, length, "quot", 4))
        out += '"';
    else if (named(name, length, "apos", 4))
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

// out = the decoded bytes of [raw, raw + n). Most runs hold no "&" and are
// copied whole.
void unescapeInto(std::string& out, const char* raw, size_t n) {
    const char* amp = static_cast<const char*>(std::memchr(raw, '&', n));
    if (!amp) {
        out.assign(raw, n);
        return;
    }
    out.clear();
    out.reserve(n);
    size_t i = 0;
    while (amp) {
        const size_t at = static_cast<size_t>(amp - raw);
        out.append(raw + i, at - i);
        // The ";" counts only within 10 bytes of the "&".
        const size_t window = n - at - 1 < 10 ? n - at - 1 : 10;
        const void* hit = std::memchr(raw + at + 1, ';', window);
        const size_t nameLength = hit ? static_cast<size_t>(static_cast<const char*>(hit) - (raw + at + 1)) : 0;
        if (hit && decodeEntity(raw + at + 1, nameLength, out)) {
            i = at + nameLength + 2;
        } else {
            out += '&';
            i = at + 1;
        }
        amp = i < n ? static_cast<const char*>(std::memchr(raw + i, '&', n - i)) : nullptr;
    }
    out.append(raw + i, n - i);
}

// One attribute of the start tag being read, as places in the text.
struct AttributeSpan {
    size_t name = 0;
    size_t nameLength = 0;
    size_t value = 0;
    size_t valueLength = 0;
};

// What the reading of one document reuses from tag to tag, so that every
// node's lists are made once, at their final length.
struct ReadState {
    std::vector<AttributeSpan> attributes;
    // The children of the open elements, outermost first; each open element
    // knows where its own begin.
    std::vector<XmlNodePtr> children;
    struct Open {
        XmlNode* node;
        size_t firstChild;
    };
    std::vector<Open> open;
    orvl::XmlNodeArenaHold nodes;
};

// A new node; the text before safe is read no more, so a lent file buffer
// may hold it there.
XmlNodePtr newNode(ReadState& state, const XmlCursor& c, size_t safe) {
    state.nodes.arena->lentLimit = c.text + safe;
    return orvl::makeXmlNode(*state.nodes.arena);
}

XmlNodePtr readComment(XmlCursor& c, ReadState& state) {
    XmlNodePtr node = newNode(state, c, c.position);
    node->isComment = true;
    c.position = c.position + 4 > c.length ? c.length : c.position + 4;
    const size_t close = findFrom(c, c.position, "-->", 3);
    const size_t stop = close == std::string::npos ? c.length : close;
    node->text.assign(c.text + c.position, stop - c.position);
    c.position = close == std::string::npos ? c.length : close + 3;
    return node;
}

XmlNodePtr readText(XmlCursor& c, ReadState& state) {
    const size_t start = c.position;
    const size_t next = findByte(c, start, '<');
    c.position = next == std::string::npos ? c.length : next;
    bool blank = true;
    for (size_t i = start; i < c.position && blank; ++i)
        blank = isXmlSpace(c.text[i]);
    if (blank) return nullptr;
    XmlNodePtr node = newNode(state, c, start);
    node->isText = true;
    unescapeInto(node->text, c.text + start, c.position - start);
    return node;
}

// The attribute list and the end of a start tag whose "<" is already behind
// the cursor. True when the element goes on with children.
bool readStartTag(XmlCursor& c, XmlNode& element, ReadState& state) {
    const size_t nameStart = c.position;
    element.name.assign(c.text + nameStart, scanName(c));
    skipXmlWhitespace(c);
    std::vector<AttributeSpan>& spans = state.attributes;
    spans.clear();
    while (!atEnd(c)) {
        const char here = c.text[c.position];
        if (here == '>' || here == '/') break;
        const size_t before = c.position;
        AttributeSpan span;
        span.name = c.position;
        span.nameLength = scanName(c);
        skipXmlWhitespace(c);
        if (!atEnd(c) && c.text[c.position] == '=') {
            ++c.position;
            skipXmlWhitespace(c);
            if (!atEnd(c) && (c.text[c.position] == '"' || c.text[c.position] == '\'')) {
                const char quote = c.text[c.position++];
                const size_t close = findByte(c, c.position, quote);
                const size_t stop = close == std::string::npos ? c.length : close;
                span.value = c.position;
                span.valueLength = stop - c.position;
                c.position = close == std::string::npos ? c.length : close + 1;
            }
        }
        if (span.nameLength > 0) {
            spans.push_back(span);
        } else if (c.position == before) {
            // A byte that starts nothing here (a "!", a full stop, a stray
            // quote, a byte above 127): step over it.
            ++c.position;
        }
        skipXmlWhitespace(c);
    }
    if (!spans.empty()) {
        element.attributes.resize(spans.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            auto& attribute = element.attributes[i];
            attribute.first.assign(c.text + spans[i].name, spans[i].nameLength);
            unescapeInto(attribute.second, c.text + spans[i].value, spans[i].valueLength);
        }
    }
    if (atEnd(c)) return false;
    if (c.text[c.position] == '/') {
        ++c.position;
        if (!atEnd(c) && c.text[c.position] == '>') ++c.position;
        return false;
    }
    ++c.position;  // ">"
    return true;
}

void readEndTag(XmlCursor& c) {
    c.position += 2;  // "</"
    scanName(c);
    skipXmlWhitespace(c);
    if (!atEnd(c) && c.text[c.position] == '>') ++c.position;
}

// The innermost open element is complete: its children move into it.
void closeElement(ReadState& state) {
    const ReadState::Open top = state.open.back();
    state.open.pop_back();
    std::vector<XmlNodePtr>& pending = state.children;
    top.node->children.assign(std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(top.firstChild)),
                              std::make_move_iterator(pending.end()));
    pending.resize(top.firstChild);
}

XmlNodePtr readElement(XmlCursor& c, ReadState& state) {
    ++c.position;  // "<"
    if (!atEnd(c) && c.text[c.position] == '/') return nullptr;
    XmlNodePtr top = newNode(state, c, c.position);
    if (!readStartTag(c, *top, state)) return top;

    // Nesting is followed with these stacks, not with recursion, so depth
    // costs heap, not call stack.
    const size_t outer = state.open.size();
    state.open.push_back(ReadState::Open{top.get(), state.children.size()});
    while (state.open.size() > outer) {
        skipXmlWhitespace(c);
        if (atEnd(c)) break;  // every open element ends with the text
        if (startsWith(c, "</", 2)) {
            readEndTag(c);  // its name is not compared: it ends the innermost element
            closeElement(state);
            continue;
        }
        if (startsWith(c, "<!--", 4)) {
            state.children.push_back(readComment(c, state));
        } else if (startsWith(c, "<?", 2)) {
            skipProcessingInstruction(c);
        } else if (c.text[c.position] == '<') {
            ++c.position;
            XmlNodePtr child = newNode(state, c, c.position);
            XmlNode* element = child.get();
            state.children.push_back(std::move(child));
            if (readStartTag(c, *element, state)) state.open.push_back(ReadState::Open{element, state.children.size()});
        } else if (XmlNodePtr text = readText(c, state)) {
            state.children.push_back(std::move(text));
        }
    }
    while (state.open.size() > outer)
        closeElement(state);
    return top;
}

XmlNodePtr readNode(XmlCursor& c, ReadState& state) {
    if (atEnd(c)) return nullptr;
    if (startsWith(c, "<!--", 4)) return readComment(c, state);
    if (startsWith(c, "<?", 2)) {
        skipProcessingInstruction(c);
        return nullptr;
    }
    if (c.text[c.position] == '<') return readElement(c, state);
    return readText(c, state);
}

} // namespace

void skipXmlWhitespace(XmlCursor& c) {
    while (c.position < c.length && isXmlSpace(c.text[c.position]))
        ++c.position;
}

std::string readXmlName(XmlCursor& c) {
    const size_t start = c.position;
    return std::string(c.text + start, scanName(c));
}

XmlNodePtr parseXmlComment(XmlCursor& c) {
    ReadState state;
    return readComment(c, state);
}

XmlNodePtr parseXmlText(XmlCursor& c) {
    ReadState state;
    return readText(c, state);
}

XmlNodePtr parseXmlElement(XmlCursor& c) {
    ReadState state;
    return readElement(c, state);
}

XmlNodePtr parseXmlNode(XmlCursor& c) {
    ReadState state;
    return readNode(c, state);
}

namespace {

std::vector<XmlNodePtr> readDocument(XmlCursor& c, ReadState& state) {
    std::vector<XmlNodePtr> nodes;
    skipXmlWhitespace(c);
    while (!atEnd(c)) {
        if (XmlNodePtr node = readNode(c, state)) nodes.push_back(std::move(node));
        skipXmlWhitespace(c);
    }
    return nodes;
}

} // namespace

std::vector<XmlNodePtr> parseXmlDocument(XmlCursor& c) {
    ReadState state;
    return readDocument(c, state);
}

std::vector<XmlNodePtr> parseXmlString(const std::string& text) {
    XmlCursor cursor;
    cursor.text = text.data();
    cursor.length = text.size();
    return parseXmlDocument(cursor);
}

std::vector<XmlNodePtr> loadXmlFile(const std::string& path) {
    if (isFolderPath(path)) throw std::runtime_error("cannot open XML file: " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open XML file: " + path);
    // One block of the file's size, read through the stream, which turns a
    // failing read into its state instead of an exception with the runtime's
    // own text. A file whose size cannot be asked (a pipe), or that grows
    // meanwhile, is read on to its end.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : std::streamoff(-1);
    in.clear();
    in.seekg(0, std::ios::beg);
    in.clear();
    size_t capacity = size > 0 ? sizeInMemory(static_cast<uint64_t>(size), path) : 65536;
    auto block = [](size_t bytes) {
        // Rounded up without an addition that could wrap near the largest size.
        const size_t units = bytes / sizeof(std::max_align_t) + (bytes % sizeof(std::max_align_t) != 0);
        return std::unique_ptr<std::max_align_t[]>(new std::max_align_t[units]);
    };
    std::unique_ptr<std::max_align_t[]> storage = block(capacity);
    size_t filled = 0;
    for (;;) {
        char* text = reinterpret_cast<char*>(storage.get());
        if (filled == capacity) {
            if (in.peek() == std::char_traits<char>::eof()) break;
            const size_t doubled = sizeInMemory(static_cast<uint64_t>(capacity) * 2, path);
            std::unique_ptr<std::max_align_t[]> larger = block(doubled);
            std::memcpy(larger.get(), text, filled);
            storage = std::move(larger);
            capacity = doubled;
            continue;
        }
        in.read(text + filled, static_cast<std::streamsize>(capacity - filled));
        const std::streamsize got = in.gcount();
        if (got > 0) filled += static_cast<size_t>(got);
        if (!in) break;
    }
    if (in.bad()) throw std::runtime_error("cannot open XML file: " + path);
    XmlCursor cursor;
    cursor.text = reinterpret_cast<const char*>(storage.get());
    cursor.length = filled;
    // The text behind the cursor is never read again: the nodes are laid out
    // there first, in memory the read has already brought in, and the buffer
    // lives on with them.
    ReadState state;
    orvl::lendToXmlNodeArena(*state.nodes.arena, std::move(storage), capacity);
    return readDocument(cursor, state);
}

std::string xmlUnescape(const std::string& raw) {
    std::string out;
    unescapeInto(out, raw.data(), raw.size());
    return out;
}
