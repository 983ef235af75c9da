#include "platform/xmlscanner.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Workbook {

namespace {

constexpr int kPiece = 65536;
// Namespace prefixes in scope at once. A workbook's part declares a few; every prefixed name
// is looked up among them, so that thousands would make a small part slow to read.
constexpr int kMaxPrefixes = 1024;

const QString kEncoded = QStringLiteral("Encountered incorrectly encoded content.");
const QString kInvalidCharacter = QStringLiteral("Invalid XML character.");
const QString kPrematureEnd = QStringLiteral("Premature end of document.");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool isNameChar(uchar c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A name, with at most one colon between two parts; *colon: where it is (-1: none).
bool validName(const char *p, int n, int *colon)
{
    *colon = -1;
    if (n == 0 || !isNameStart(uchar(p[0])))
        return false;
    for (int i = 1; i < n; ++i) {
        if (p[i] == ':') {
            if (*colon >= 0 || i + 1 >= n || !isNameStart(uchar(p[i + 1])))
                return false;
            *colon = i;
        } else if (!isNameChar(uchar(p[i]))) {
            return false;
        }
    }
    return true;
}

// An attribute's name, taken as QXmlStreamReader takes it: any characters but markup, with at
// most one colon between two parts; *colon: where it is (-1: none).
bool validAttributeName(const char *p, int n, int *colon)
{
    *colon = -1;
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == ':') {
            if (*colon >= 0 || i == 0 || i + 1 >= n)
                return false;
            *colon = i;
        } else if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '/' || c == '&' || c == '=') {
            return false;
        }
    }
    return true;
}

bool validCharacter(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendUtf8(std::string *out, uint c)
{
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

bool equalsIgnoringCase(const char *p, int n, const char *ascii)
{
    const int size = int(std::strlen(ascii));
    if (n != size)
        return false;
    for (int i = 0; i < n; ++i) {
        const char a = (p[i] >= 'A' && p[i] <= 'Z') ? char(p[i] - 'A' + 'a') : p[i];
        if (a != ascii[i])
            return false;
    }
    return true;
}

} // namespace

int XmlScanner::Value::toInt(bool *ok) const
{
    // As QString::toInt reads it: blanks around, a sign, decimal digits, within int.
    int i = 0, end = m_size;
    while (i < end && isBlank(m_data[i]))
        ++i;
    while (end > i && isBlank(m_data[end - 1]))
        --end;
    bool negative = false;
    if (i < end && (m_data[i] == '+' || m_data[i] == '-'))
        negative = m_data[i++] == '-';
    qint64 v = 0;
    const bool digits = i < end;
    for (; i < end; ++i) {
        const char c = m_data[i];
        if (c < '0' || c > '9' || (v = v * 10 + (c - '0')) > qint64(INT_MAX) + 1) {
            if (ok)
                *ok = false;
            return 0;
        }
    }
    if (negative)
        v = -v;
    const bool good = digits && v >= INT_MIN && v <= INT_MAX;
    if (ok)
        *ok = good;
    return good ? int(v) : 0;
}

XmlScanner::Value XmlScanner::Attributes::value(QLatin1String qualifiedName) const
{
    for (const Entry &e : m_entries) {
        if (e.nameSize == qualifiedName.size()
            && std::memcmp(m_bytes.data() + e.name, qualifiedName.data(), size_t(e.nameSize)) == 0)
            return Value(m_bytes.data() + e.value, e.valueSize);
    }
    return Value();
}

QLatin1String XmlScanner::Attributes::qualifiedName(int i) const
{
    const Entry &e = m_entries.at(i);
    return QLatin1String(m_bytes.data() + e.name, e.nameSize);
}

XmlScanner::Value XmlScanner::Attributes::value(int i) const
{
    const Entry &e = m_entries.at(i);
    return Value(m_bytes.data() + e.value, e.valueSize);
}

XmlScanner::XmlScanner(QIODevice *device) : m_device(device) {}

bool XmlScanner::error(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    m_token = QXmlStreamReader::Invalid;
    return false;
}

void XmlScanner::raiseError(const QString &message)
{
    error(message.isEmpty() ? QStringLiteral("Invalid document.") : message);
}

// One more piece of the device behind what is held; what was read before m_pos is let go.
// False at the end of the device or at bytes that are no UTF-8 or no XML characters.
bool XmlScanner::fill()
{
    if (m_eof || hasError())
        return false;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_checked -= m_pos;
        m_pos = 0;
    }
    const int old = m_buffer.size();
    m_buffer.resize(old + kPiece);
    const qint64 n = m_device->read(m_buffer.data() + old, kPiece);
    m_buffer.resize(old + int(qMax<qint64>(n, 0)));
    if (n <= 0) {
        // A character cut off at the very end is not read, as QXmlStreamReader does not: inside
        // the root element the document then ends too early, after it nothing is missing.
        m_eof = true;
        if (m_started)
            dropCutCharacter();
        return false;
    }
    return !m_started || validate();
}

bool XmlScanner::validate()
{
    const uchar *p = reinterpret_cast<const uchar *>(m_buffer.constData());
    const int n = m_buffer.size();
    for (int i = m_checked; i < n; ++i) {
        const uchar c = p[i];
        if (m_due == 0) {
            if (c >= 0x20 && c < 0x80)
                continue;
            if (c < 0x20) {
                if (c == '\t' || c == '\n' || c == '\r')
                    continue;
                return error(kInvalidCharacter);
            }
            m_low = 0x80;
            m_high = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                m_due = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                m_due = 2;
                if (c == 0xE0)
                    m_low = 0xA0;    // no overlong forms
                else if (c == 0xED)
                    m_high = 0x9F;   // no surrogates
            } else if (c >= 0xF0 && c <= 0xF4) {
                m_due = 3;
                if (c == 0xF0)
                    m_low = 0x90;
                else if (c == 0xF4)
                    m_high = 0x8F;   // nothing beyond U+10FFFF
            } else {
                return error(kEncoded);
            }
            m_leadEF = c == 0xEF ? 1 : 0;
            m_sequence = 1;
            continue;
        }
        if (c < m_low || c > m_high)
            return error(kEncoded);
        if (m_leadEF == 1)
            m_leadEF = c == 0xBF ? 2 : 0;
        else if (m_leadEF == 2 && (c == 0xBE || c == 0xBF))
            return error(kInvalidCharacter);   // U+FFFE, U+FFFF
        m_low = 0x80;
        m_high = 0xBF;
        --m_due;
        ++m_sequence;
    }
    m_checked = n;
    return true;
}

// Where `c` is, from m_pos + from on, as an offset from m_pos; -1 when the device ends first.
int XmlScanner::find(int from, char c)
{
    for (;;) {
        const int size = m_buffer.size() - m_pos;
        if (from < size) {
            const char *base = m_buffer.constData() + m_pos;
            if (const void *hit = std::memchr(base + from, c, size_t(size - from)))
                return int(static_cast<const char *>(hit) - base);
            from = size;
        }
        if (!fill())
            return -1;
    }
}

int XmlScanner::find(int from, const char *what, int n)
{
    for (;;) {
        const int size = m_buffer.size() - m_pos;
        if (from + n <= size) {
            const std::string_view held(m_buffer.constData() + m_pos, size_t(size));
            const size_t at = held.find(std::string_view(what, size_t(n)), size_t(from));
            if (at != std::string_view::npos)
                return int(at);
            from = size - n + 1;
        }
        if (!fill())
            return -1;
    }
}

// The XML declaration, when there is one. A document in another encoding, or with a
// declaration this reader does not take as it is, is left to QXmlStreamReader.
bool XmlScanner::prolog()
{
    while (m_buffer.size() - m_pos < 6 && fill()) {
    }
    auto byte = [this](int i) { return i < m_buffer.size() ? uchar(m_buffer.at(i)) : 0x100; };
    auto other = [this] {
        m_otherEncoding = true;
        return error(QStringLiteral("the document is not in UTF-8"));
    };
    if (byte(m_pos) == 0xEF && byte(m_pos + 1) == 0xBB && byte(m_pos + 2) == 0xBF)
        m_pos += 3;
    const int held = m_buffer.size() - m_pos;
    if (held >= 2 && (byte(m_pos) == 0 || byte(m_pos + 1) == 0 || (byte(m_pos) == 0xFE && byte(m_pos + 1) == 0xFF)
                      || (byte(m_pos) == 0xFF && byte(m_pos + 1) == 0xFE)))
        return other();
    if (held >= 6 && std::memcmp(m_buffer.constData() + m_pos, "<?xml", 5) == 0 && isBlank(m_buffer.at(m_pos + 5))) {
        const int end = find(5, "?>", 2);
        if (end < 0 || end > 1024)
            return other();
        // version="1.0" [encoding="UTF-8"] [standalone="yes|no"], in that order
        const QByteArray text = m_buffer.mid(m_pos + 5, end - 5);
        const char *p = text.constData();
        const int n = text.size();
        static const char *const names[] = {"version", "encoding", "standalone"};
        int i = 0, field = -1;
        while (i < n) {
            const int blanks = i;
            while (i < n && isBlank(p[i]))
                ++i;
            if (i == n)
                break;
            if (i == blanks)
                return other();
            const int name = i;
            while (i < n && p[i] != '=' && !isBlank(p[i]))
                ++i;
            const std::string_view fieldName(p + name, size_t(i - name));
            while (i < n && isBlank(p[i]))
                ++i;
            if (i == n || p[i] != '=')
                return other();
            ++i;
            while (i < n && isBlank(p[i]))
                ++i;
            if (i == n || (p[i] != '"' && p[i] != '\''))
                return other();
            const char quote = p[i++];
            const int value = i;
            while (i < n && p[i] != quote)
                ++i;
            if (i == n)
                return other();
            const std::string_view v(p + value, size_t(i - value));
            ++i;
            int f = field + 1;
            while (f < 3 && fieldName != names[f])
                ++f;
            if (f == 3 || (field < 0 && f != 0))
                return other();
            field = f;
            const bool good = f == 0   ? v == "1.0"
                              : f == 1 ? equalsIgnoringCase(v.data(), int(v.size()), "utf-8")
                                       : v == "yes" || v == "no";
            if (!good)
                return other();
        }
        if (field < 0)
            return other();
        m_pos += end + 2;
    }
    m_started = true;
    m_checked = m_pos;
    if (!validate())
        return false;
    if (m_eof)
        dropCutCharacter();
    return true;
}

void XmlScanner::dropCutCharacter()
{
    if (m_due > 0) {
        m_buffer.chop(qMin(m_sequence, m_buffer.size() - m_pos));
        m_checked = m_buffer.size();
        m_due = 0;
    }
}

XmlScanner::TokenType XmlScanner::readNext()
{
    if (atEnd())
        return m_token;
    if (!m_started && !prolog())
        return m_token;
    if (m_pendingEnd) {
        m_pendingEnd = false;
        closeElement();
        m_token = QXmlStreamReader::EndElement;
        return m_token;
    }
    for (;;) {
        if (m_pos >= m_buffer.size() && !fill()) {
            if (m_rootClosed && !hasError())
                m_token = QXmlStreamReader::EndDocument;
            else
                error(kPrematureEnd);
            return m_token;
        }
        if (m_buffer.at(m_pos) != '<') {
            const int lt = find(0, '<');
            if (hasError())
                return m_token;
            const int end = lt < 0 ? m_buffer.size() - m_pos : lt;
            if (m_stackAt.isEmpty()) {   // around the root element: blanks only
                const char *p = m_buffer.constData() + m_pos;
                for (int i = 0; i < end; ++i) {
                    if (!isBlank(p[i])) {
                        error(m_rootClosed ? QStringLiteral("Extra content at end of document.")
                                           : QStringLiteral("Start tag expected."));
                        return m_token;
                    }
                }
                m_pos += end;
                continue;
            }
            if (!readText(end))
                return m_token;
            m_token = QXmlStreamReader::Characters;
            return m_token;
        }
        if (m_buffer.size() - m_pos < 2 && !fill()) {
            error(kPrematureEnd);
            return m_token;
        }
        const char second = m_buffer.at(m_pos + 1);
        if (second == '/') {
            if (readEndTag())
                m_token = QXmlStreamReader::EndElement;
            return m_token;
        }
        if (second == '!') {
            m_token = QXmlStreamReader::NoToken;
            if (!readMarkup() || m_token == QXmlStreamReader::Characters)
                return m_token;
            continue;
        }
        if (second == '?') {
            if (!readInstruction())
                return m_token;
            continue;
        }
        if (readStartTag())
            m_token = QXmlStreamReader::StartElement;
        return m_token;
    }
}

// Entities and character references replaced, line ends made line feeds; in an attribute's
// value every blank becomes a space. Appends to *out.
bool XmlScanner::decode(const char *p, int n, bool attribute, std::string *out)
{
    int i = 0;
    while (i < n) {
        const char c = p[i];
        if (c == '&') {
            const void *semi = std::memchr(p + i + 1, ';', size_t(n - i - 1));
            if (!semi)
                return error(QStringLiteral("Expected ';' after an entity reference."));
            const int end = int(static_cast<const char *>(semi) - p);
            const char *name = p + i + 1;
            const int size = end - i - 1;
            if (size > 1 && name[0] == '#') {
                const bool hex = name[1] == 'x';
                int k = hex ? 2 : 1;
                uint code = 0;
                bool good = k < size;
                for (; good && k < size; ++k) {
                    const char d = name[k];
                    int digit = -1;
                    if (d >= '0' && d <= '9')
                        digit = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        digit = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        digit = d - 'A' + 10;
                    good = digit >= 0;
                    code = code * (hex ? 16 : 10) + uint(qMax(digit, 0));
                    if (code > 0x10FFFF)
                        good = false;
                }
                if (!good || !validCharacter(code))
                    return error(QStringLiteral("Invalid character reference."));
                appendUtf8(out, code);
            } else if (size == 2 && std::memcmp(name, "lt", 2) == 0) {
                out->push_back('<');
            } else if (size == 2 && std::memcmp(name, "gt", 2) == 0) {
                out->push_back('>');
            } else if (size == 3 && std::memcmp(name, "amp", 3) == 0) {
                out->push_back('&');
            } else if (size == 4 && std::memcmp(name, "quot", 4) == 0) {
                out->push_back('"');
            } else if (size == 4 && std::memcmp(name, "apos", 4) == 0) {
                out->push_back('\'');
            } else {
                return error(QStringLiteral("Entity '%1' not declared.").arg(QString::fromUtf8(name, qMin(size, 64))));
            }
            i = end + 1;
            continue;
        }
        if (c == '\r') {
            out->push_back(attribute ? ' ' : '\n');
            i += i + 1 < n && p[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (attribute) {
            if (c == '<')
                return error(QStringLiteral("Unexpected '<'."));
            if (c == '\t' || c == '\n') {
                out->push_back(' ');
                ++i;
                continue;
            }
        }
        out->push_back(c);
        ++i;
    }
    return true;
}

bool XmlScanner::readText(int end)
{
    const char *p = m_buffer.constData() + m_pos;
    const std::string_view text(p, size_t(end));
    if (text.find("]]>") != std::string_view::npos)
        return error(QStringLiteral("Sequence ']]>' not allowed in content."));
    if (text.find_first_of("&\r") == std::string_view::npos) {
        m_text = QString::fromUtf8(p, end);
    } else {
        m_scratch.clear();
        if (!decode(p, end, false, &m_scratch))
            return false;
        m_text = QString::fromUtf8(m_scratch.data(), int(m_scratch.size()));
    }
    m_pos += end;
    return true;
}

bool XmlScanner::declared(const char *prefix, int size) const
{
    if (size == 3 && std::memcmp(prefix, "xml", 3) == 0)
        return true;
    const char *p = m_prefixes.data();
    const char *end = p + m_prefixes.size();
    while (p < end) {
        const size_t n = std::strlen(p);
        if (int(n) == size && std::memcmp(p, prefix, n) == 0)
            return true;
        p += n + 1;
    }
    return false;
}

bool XmlScanner::readStartTag()
{
    // The tag's end: the first '>' outside quoted values.
    int gt = 1;
    char quote = 0;
    for (;;) {
        if (m_pos + gt >= m_buffer.size()) {
            if (!fill())
                return error(kPrematureEnd);
            continue;
        }
        const char c = m_buffer.at(m_pos + gt);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (c == '<') {
            return error(QStringLiteral("Unexpected '<'."));
        }
        ++gt;
    }
    if (m_stackAt.isEmpty() && m_seenRoot)
        return error(QStringLiteral("Extra content at end of document."));
    const char *p = m_buffer.constData() + m_pos + 1;
    const int n = gt - 1;
    const bool empty = n > 0 && p[n - 1] == '/';
    const int body = empty ? n - 1 : n;
    int k = 0;
    while (k < body && !isBlank(p[k]))
        ++k;
    int colon;
    if (!validName(p, k, &colon))
        return error(QStringLiteral("Invalid element name."));
    m_name.assign(p, size_t(k));
    m_localAt = colon + 1;
    const int depth = m_stackAt.size() + 1;

    Attributes &a = m_attributes;
    a.m_entries.clear();
    a.m_bytes.clear();
    while (k < body) {
        const int blanks = k;
        while (k < body && isBlank(p[k]))
            ++k;
        if (k == body)
            break;
        if (k == blanks)
            return error(QStringLiteral("Expected whitespace between attributes."));
        const int name = k;
        while (k < body && p[k] != '=' && !isBlank(p[k]))
            ++k;
        const int nameSize = k - name;
        int nameColon;
        if (!validAttributeName(p + name, nameSize, &nameColon))
            return error(QStringLiteral("Invalid attribute name."));
        while (k < body && isBlank(p[k]))
            ++k;
        if (k == body || p[k] != '=')
            return error(QStringLiteral("Expected '=' after an attribute name."));
        ++k;
        while (k < body && isBlank(p[k]))
            ++k;
        if (k == body || (p[k] != '"' && p[k] != '\''))
            return error(QStringLiteral("Expected ''' or '\"'."));
        const char q = p[k++];
        const void *close = std::memchr(p + k, q, size_t(body - k));
        if (!close)
            return error(QStringLiteral("Expected the end of an attribute value."));
        const int value = k;
        k = int(static_cast<const char *>(close) - p) + 1;
        const std::string_view attrName(p + name, size_t(nameSize));
        if (attrName == "xmlns" || attrName.substr(0, 6) == "xmlns:") {
            if (attrName.size() > 5) {   // a prefix: declared for this element and its content
                if (m_prefixAt.size() >= kMaxPrefixes)
                    return error(QStringLiteral("more than %1 namespace prefixes declared").arg(kMaxPrefixes));
                m_prefixAt.append({depth, int(m_prefixes.size())});
                m_prefixes.append(p + name + 6, size_t(nameSize - 6));
                m_prefixes.push_back('\0');
            }
            continue;
        }
        Attributes::Entry e;
        e.name = int(a.m_bytes.size());
        e.nameSize = nameSize;
        a.m_bytes.append(p + name, size_t(nameSize));
        e.value = int(a.m_bytes.size());
        const std::string_view raw(p + value, size_t(k - 1 - value));
        if (raw.find_first_of("&<\t\n\r") == std::string_view::npos)
            a.m_bytes.append(raw.data(), raw.size());
        else if (!decode(raw.data(), int(raw.size()), true, &a.m_bytes))
            return false;
        e.valueSize = int(a.m_bytes.size()) - e.value;
        e.colon = nameColon;
        a.m_entries.append(e);
    }
    // Prefixes, once every declaration of the tag is known (one may follow its use).
    auto undeclared = [this](const char *prefix, int size) {
        return error(QStringLiteral("Namespace prefix '%1' not declared").arg(QString::fromUtf8(prefix, size)));
    };
    if (colon >= 0 && !declared(p, colon))
        return undeclared(p, colon);
    for (const Attributes::Entry &e : qAsConst(a.m_entries)) {
        if (e.colon >= 0 && !declared(a.m_bytes.data() + e.name, e.colon))
            return undeclared(a.m_bytes.data() + e.name, e.colon);
    }
    // An attribute named twice. Elements have a few attributes; a tag of thousands is sorted.
    const auto &entries = a.m_entries;
    auto nameOf = [&a](const Attributes::Entry &e) { return std::string_view(a.m_bytes.data() + e.name, size_t(e.nameSize)); };
    if (entries.size() <= 16) {
        for (int i = 1; i < entries.size(); ++i)
            for (int j = 0; j < i; ++j)
                if (nameOf(entries.at(i)) == nameOf(entries.at(j)))
                    return error(QStringLiteral("Attribute redefined."));
    } else {
        std::vector<std::string_view> names;
        names.reserve(size_t(entries.size()));
        for (const auto &e : entries)
            names.push_back(nameOf(e));
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end())
            return error(QStringLiteral("Attribute redefined."));
    }
    m_stackAt.append(int(m_stack.size()));
    m_stack.append(m_name);
    m_seenRoot = true;
    m_pendingEnd = empty;
    m_pos += gt + 1;
    return true;
}

bool XmlScanner::readEndTag()
{
    const int gt = find(2, '>');
    if (gt < 0)
        return error(kPrematureEnd);
    const char *p = m_buffer.constData() + m_pos + 2;
    int n = gt - 2;
    while (n > 0 && isBlank(p[n - 1]))
        --n;
    if (m_stackAt.isEmpty())
        return error(QStringLiteral("Unexpected end tag."));
    const size_t open = size_t(m_stackAt.last());
    if (m_stack.size() - open != size_t(n) || std::memcmp(m_stack.data() + open, p, size_t(n)) != 0)
        return error(QStringLiteral("Opening and ending tag mismatch."));
    m_name.assign(p, size_t(n));
    const void *colon = std::memchr(p, ':', size_t(n));
    m_localAt = colon ? int(static_cast<const char *>(colon) - p) + 1 : 0;
    closeElement();
    m_pos += gt + 1;
    return true;
}

// The innermost open element is closed: its name and the prefixes it declared go.
void XmlScanner::closeElement()
{
    m_stack.resize(size_t(m_stackAt.takeLast()));
    while (!m_prefixAt.isEmpty() && m_prefixAt.last().first > m_stackAt.size())
        m_prefixes.resize(size_t(m_prefixAt.takeLast().second));
    m_rootClosed = m_stackAt.isEmpty();
}

// "<!": a comment (passed over), a CDATA section (its text, as Characters) or a declaration
// (refused).
bool XmlScanner::readMarkup()
{
    while (m_buffer.size() - m_pos < 9 && fill()) {
    }
    const char *p = m_buffer.constData() + m_pos;
    const int held = m_buffer.size() - m_pos;
    if (held >= 4 && std::memcmp(p, "<!--", 4) == 0) {
        const int end = find(4, "-->", 3);
        if (end < 0)
            return error(kPrematureEnd);
        const std::string_view body(m_buffer.constData() + m_pos + 4, size_t(end - 4));
        if (body.find("--") != std::string_view::npos || (!body.empty() && body.back() == '-'))
            return error(QStringLiteral("Expected '>' after '--' in a comment."));
        m_pos += end + 3;
        return true;
    }
    if (held >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
        if (m_stackAt.isEmpty())
            return error(QStringLiteral("Start tag expected."));
        const int end = find(9, "]]>", 3);
        if (end < 0)
            return error(kPrematureEnd);
        const char *text = m_buffer.constData() + m_pos + 9;
        const int size = end - 9;
        if (std::memchr(text, '\r', size_t(size))) {
            m_scratch.clear();
            for (int i = 0; i < size; ++i) {
                if (text[i] == '\r') {
                    m_scratch.push_back('\n');
                    if (i + 1 < size && text[i + 1] == '\n')
                        ++i;
                } else {
                    m_scratch.push_back(text[i]);
                }
            }
            m_text = QString::fromUtf8(m_scratch.data(), int(m_scratch.size()));
        } else {
            m_text = QString::fromUtf8(text, size);
        }
        m_pos += end + 3;
        m_token = QXmlStreamReader::Characters;
        return true;
    }
    if (held >= 9 && std::memcmp(p, "<!DOCTYPE", 9) == 0)
        return error(QStringLiteral("document type declarations are not accepted"));
    return error(held < 9 ? kPrematureEnd : QStringLiteral("Unexpected '<!'."));
}

// "<?": a processing instruction, passed over; an XML declaration is taken only at the start.
bool XmlScanner::readInstruction()
{
    const int end = find(2, "?>", 2);
    if (end < 0)
        return error(kPrematureEnd);
    const char *p = m_buffer.constData() + m_pos + 2;
    const int size = end - 2;
    int k = 0;
    while (k < size && !isBlank(p[k]))
        ++k;
    int colon;
    if (!validName(p, k, &colon))
        return error(QStringLiteral("Invalid processing instruction name."));
    if (equalsIgnoringCase(p, k, "xml"))
        return error(QStringLiteral("XML declaration not at start of document."));
    m_pos += end + 2;
    return true;
}

} // namespace Workbook
