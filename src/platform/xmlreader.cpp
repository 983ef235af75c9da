#include "platform/xmlreader.h"

#include "platform/utf8text.h"

#include <expat.h>

#include <QIODevice>

#include <climits>
#include <cstring>

namespace Workbook {

namespace {

// Bytes handed to expat at a time; more while a long token waits, so that expat, which reads
// an unfinished token again from its start with every piece, reads each byte a few times only.
constexpr int kPiece = 65536;
// Tokens taken from the document before expat is paused until they are handed out: a piece
// holds thousands of them, which kept whole would be most of what a read touches.
constexpr size_t kBatch = 512;
// Between a name's namespace and its local name, and its prefix (expat's triplets); no
// character of XML is a control character, so nothing of a name is taken for it.
constexpr char kSeparator = '\x01';

bool isXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The local name and prefix of an expat name "uri\1local\1prefix", "uri\1local" or "local",
// and its namespace's length (the uri at its start; 0 without one).
void splitName(const char *name, const char **local, int *localSize, const char **prefix, int *prefixSize,
               int *uriSize = nullptr)
{
    const char *first = std::strchr(name, kSeparator);
    if (uriSize)
        *uriSize = first ? int(first - name) : 0;
    if (!first) {
        *local = name;
        *localSize = int(std::strlen(name));
        *prefix = name;
        *prefixSize = 0;
        return;
    }
    *local = first + 1;
    const char *second = std::strchr(*local, kSeparator);
    if (!second) {
        *localSize = int(std::strlen(*local));
        *prefix = *local;
        *prefixSize = 0;
        return;
    }
    *localSize = int(second - *local);
    *prefix = second + 1;
    *prefixSize = int(std::strlen(*prefix));
}

} // namespace

// One token taken from the document, kept until the reader hands it out.
struct XmlReader::Event {
    TokenType type = QXmlStreamReader::NoToken;
    std::string local, prefix, uri;   // of an element
    Attributes attributes;       // of a start element
    std::string text;            // of Characters
};

struct XmlReader::Parser {
    XML_Parser expat = nullptr;
    // Tokens of the pieces parsed and not yet handed out; those before `next` were. Their
    // storage is used again for the next pieces.
    std::vector<Event> events;
    size_t count = 0, next = 0;
    std::string text;      // the run of text since the last tag
    int depth = 0;
    qint64 fed = 0;        // bytes handed to expat
    qint64 parsed = 0;     // where the last token expat reported ends
    bool ended = false;    // the whole document was parsed
    bool lastPiece = false;    // the piece being parsed is the document's end
    bool pausing = false;      // expat was asked to pause after the current handler
    bool paused = false;       // expat paused inside the current piece
    QString error;         // set by a handler, which stops expat

    ~Parser()
    {
        if (expat)
            XML_ParserFree(expat);
    }
    Event &push(TokenType type)
    {
        if (count == events.size())
            events.emplace_back();
        Event &e = events[count++];
        e.type = type;
        return e;
    }
    // From a handler: a full batch pauses expat, which goes on where it paused once the batch
    // is handed out.
    void pauseIfFull()
    {
        if (count >= kBatch && !pausing && error.isEmpty()) {
            pausing = true;
            XML_StopParser(expat, XML_TRUE);
        }
    }
    void stop(const QString &why)
    {
        if (error.isEmpty())
            error = why;
        XML_StopParser(expat, XML_FALSE);
    }
    // Where the token just reported ends; false (and the parser stopped) for markup longer
    // than the bound, as read: a piece may bring the end of a tag or comment that began many
    // pieces before, and the token is whole before its length could be seen between pieces.
    bool reached()
    {
        const int bytes = XML_GetCurrentByteCount(expat);
        parsed = XML_GetCurrentByteIndex(expat) + bytes;
        if (bytes > kMaxTokenBytes) {
            stop(QStringLiteral("markup longer than %1 bytes").arg(kMaxTokenBytes));
            return false;
        }
        return true;
    }
    void flushText()
    {
        if (text.empty())
            return;
        Event &e = push(QXmlStreamReader::Characters);
        e.text.swap(text);
        text.clear();
    }

    static void XMLCALL start(void *data, const XML_Char *name, const XML_Char **atts)
    {
        auto *p = static_cast<Parser *>(data);
        if (!p->error.isEmpty() || !p->reached())
            return;
        if (++p->depth > kMaxDepth) {
            p->stop(QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth));
            return;
        }
        p->flushText();
        Event &e = p->push(QXmlStreamReader::StartElement);
        const char *local, *prefix;
        int localSize, prefixSize, uriSize;
        splitName(name, &local, &localSize, &prefix, &prefixSize, &uriSize);
        e.local.assign(local, size_t(localSize));
        e.prefix.assign(prefix, size_t(prefixSize));
        e.uri.assign(name, size_t(uriSize));
        Attributes &a = e.attributes;
        a.m_entries.clear();
        a.m_bytes.clear();
        for (const XML_Char **at = atts; *at; at += 2) {
            splitName(at[0], &local, &localSize, &prefix, &prefixSize);
            Attributes::Entry entry;
            entry.local = int(a.m_bytes.size());
            entry.localSize = localSize;
            a.m_bytes.append(local, size_t(localSize));
            entry.prefix = int(a.m_bytes.size());
            entry.prefixSize = prefixSize;
            a.m_bytes.append(prefix, size_t(prefixSize));
            const size_t valueSize = std::strlen(at[1]);
            entry.value = int(a.m_bytes.size());
            entry.valueSize = int(valueSize);
            a.m_bytes.append(at[1], valueSize);
            a.m_entries.push_back(entry);
        }
        p->pauseIfFull();
    }
    static void XMLCALL end(void *data, const XML_Char *name)
    {
        auto *p = static_cast<Parser *>(data);
        if (!p->error.isEmpty() || !p->reached())
            return;
        --p->depth;
        p->flushText();
        Event &e = p->push(QXmlStreamReader::EndElement);
        const char *local, *prefix;
        int localSize, prefixSize, uriSize;
        splitName(name, &local, &localSize, &prefix, &prefixSize, &uriSize);
        e.local.assign(local, size_t(localSize));
        e.prefix.assign(prefix, size_t(prefixSize));
        e.uri.assign(name, size_t(uriSize));
        p->pauseIfFull();
    }
    static void XMLCALL characters(void *data, const XML_Char *s, int len)
    {
        auto *p = static_cast<Parser *>(data);
        if (!p->error.isEmpty())
            return;
        // a run of text, reported in pieces, has its own bound: in UTF-8 bytes, below
        p->parsed = XML_GetCurrentByteIndex(p->expat) + XML_GetCurrentByteCount(p->expat);
        if (qint64(p->text.size()) + len > kMaxTokenBytes) {
            p->stop(QStringLiteral("a text longer than %1 bytes").arg(kMaxTokenBytes));
            return;
        }
        p->text.append(s, size_t(len));
    }
    // Comments and processing instructions are passed over; that they were read counts.
    static void XMLCALL comment(void *data, const XML_Char *)
    {
        auto *p = static_cast<Parser *>(data);
        if (p->error.isEmpty())
            p->reached();
    }
    static void XMLCALL instruction(void *data, const XML_Char *, const XML_Char *)
    {
        auto *p = static_cast<Parser *>(data);
        if (p->error.isEmpty())
            p->reached();
    }
    static void XMLCALL doctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        static_cast<Parser *>(data)->stop(QStringLiteral("document type declarations are not accepted"));
    }
};

int XmlReader::Value::toInt(bool *ok) const
{
    int i = 0, end = m_size;
    while (i < end && isXmlBlank(m_data[i]))
        ++i;
    while (end > i && isXmlBlank(m_data[end - 1]))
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

QString XmlReader::Value::toString() const
{
    return utf8Text(m_data, m_size);
}

bool XmlReader::Value::operator==(QLatin1String other) const
{
    return other.size() == m_size && (m_size == 0 || std::memcmp(m_data, other.data(), size_t(m_size)) == 0);
}

XmlReader::Value XmlReader::Attributes::value(QLatin1String name) const
{
    for (const Entry &e : m_entries)
        if (e.prefixSize == 0 && e.localSize == name.size()
            && std::memcmp(m_bytes.data() + e.local, name.data(), size_t(e.localSize)) == 0)
            return Value(m_bytes.data() + e.value, e.valueSize);
    return Value();
}

XmlReader::Value XmlReader::Attributes::valueOfLocalName(QLatin1String name) const
{
    for (const Entry &e : m_entries)
        if (e.localSize == name.size() && std::memcmp(m_bytes.data() + e.local, name.data(), size_t(e.localSize)) == 0)
            return Value(m_bytes.data() + e.value, e.valueSize);
    return Value();
}

QString XmlReader::Attributes::qualifiedName(int i) const
{
    const Entry &e = m_entries.at(size_t(i));
    const QString local = utf8Text(m_bytes.data() + e.local, e.localSize);
    return e.prefixSize ? utf8Text(m_bytes.data() + e.prefix, e.prefixSize) + QLatin1Char(':') + local : local;
}

XmlReader::Value XmlReader::Attributes::value(int i) const
{
    const Entry &e = m_entries.at(size_t(i));
    return Value(m_bytes.data() + e.value, e.valueSize);
}

XmlReader::XmlReader(QIODevice *device) : m_device(device), m_parser(new Parser)
{
    Parser &p = *m_parser;
    p.expat = XML_ParserCreateNS(nullptr, kSeparator);
    if (!p.expat) {
        fail(QStringLiteral("out of memory"));
        return;
    }
    XML_SetReturnNSTriplet(p.expat, XML_TRUE);
    XML_SetUserData(p.expat, &p);
    XML_SetElementHandler(p.expat, &Parser::start, &Parser::end);
    XML_SetCharacterDataHandler(p.expat, &Parser::characters);
    XML_SetCommentHandler(p.expat, &Parser::comment);
    XML_SetProcessingInstructionHandler(p.expat, &Parser::instruction);
    XML_SetStartDoctypeDeclHandler(p.expat, &Parser::doctype);
    XML_SetParamEntityParsing(p.expat, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlReader::~XmlReader() = default;

void XmlReader::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    m_token = QXmlStreamReader::Invalid;
    m_text.clear();
}

void XmlReader::raiseError(const QString &message)
{
    fail(message.isEmpty() ? QStringLiteral("error") : message);
}

// Parses the next piece of the device; false once the document ended or failed.
bool XmlReader::feed()
{
    Parser &p = *m_parser;
    if (p.ended || hasError())
        return false;
    p.count = p.next = 0;
    XML_Status status;
    if (p.paused) {
        // The rest of the piece expat paused in.
        p.paused = p.pausing = false;
        status = XML_ResumeParser(p.expat);
    } else {
        // An unfinished token, at most. The pieces grow with it, but never so far that a token
        // beyond the bound could be finished unseen by the check below.
        const qint64 waiting = p.fed - p.parsed;
        const int piece = int(qMax<qint64>(kPiece, qMin(waiting, kMaxTokenBytes + 1 - waiting)));
        void *buffer = XML_GetBuffer(p.expat, piece);
        if (!buffer) {
            fail(QStringLiteral("out of memory"));
            return false;
        }
        const qint64 n = m_device->read(static_cast<char *>(buffer), piece);
        if (n < 0) {
            fail(QStringLiteral("the document cannot be read"));
            return false;
        }
        p.fed += n;
        p.lastPiece = n == 0;
        status = XML_ParseBuffer(p.expat, int(n), p.lastPiece);
    }
    if (status == XML_STATUS_ERROR || !p.error.isEmpty()) {
        if (p.error.isEmpty())
            p.error = QStringLiteral("%1 at line %2, column %3")
                          .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(p.expat))))
                          .arg(XML_GetCurrentLineNumber(p.expat))
                          .arg(XML_GetCurrentColumnNumber(p.expat));
        fail(p.error);
        return false;
    }
    if (status == XML_STATUS_SUSPENDED) {
        p.paused = true;
        return true;
    }
    if (!p.lastPiece && p.fed - p.parsed > kMaxTokenBytes) {
        fail(QStringLiteral("markup longer than %1 bytes").arg(kMaxTokenBytes));
        return false;
    }
    if (p.lastPiece) {
        p.flushText();   // blanks after the root element
        p.push(QXmlStreamReader::EndDocument);
        p.ended = true;
    }
    return true;
}

XmlReader::TokenType XmlReader::readNext()
{
    if (atEnd())
        return m_token;
    Parser &p = *m_parser;
    while (p.next >= p.count)
        if (!feed())
            return m_token;
    const Event &e = p.events[p.next++];
    m_token = e.type;
    if (m_token == QXmlStreamReader::Characters)
        m_text = utf8Text(e.text.data(), int(e.text.size()));
    else
        m_text.clear();
    return m_token;
}

QLatin1String XmlReader::name() const
{
    const Parser &p = *m_parser;
    if (p.next == 0 || atEnd())
        return QLatin1String();
    const Event &e = p.events[p.next - 1];
    return QLatin1String(e.local.data(), int(e.local.size()));
}

QLatin1String XmlReader::namespaceUri() const
{
    const Parser &p = *m_parser;
    if (p.next == 0 || atEnd())
        return QLatin1String();
    const Event &e = p.events[p.next - 1];
    return QLatin1String(e.uri.data(), int(e.uri.size()));
}

QString XmlReader::qualifiedName() const
{
    const Parser &p = *m_parser;
    if (p.next == 0 || atEnd())
        return QString();
    const Event &e = p.events[p.next - 1];
    const QString local = utf8Text(e.local.data(), int(e.local.size()));
    return e.prefix.empty() ? local : utf8Text(e.prefix.data(), int(e.prefix.size())) + QLatin1Char(':') + local;
}

const XmlReader::Attributes &XmlReader::attributes() const
{
    static const Attributes none;
    const Parser &p = *m_parser;
    if (p.next == 0 || atEnd() || m_token != QXmlStreamReader::StartElement)
        return none;
    return p.events[p.next - 1].attributes;
}

} // namespace Workbook
