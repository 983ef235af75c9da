#pragma once
// A pull reader of one XML document in UTF-8 for the large parts of a workbook (a worksheet,
// the shared strings). It gives the tokens, names, attributes and texts that QXmlStreamReader
// gives for them, through the same calls, so that a part's parser is written once for both;
// it reads such a part several times faster, because it knows only what these parts are made
// of: elements, attributes, text, the five predefined entities and character references,
// CDATA sections, comments and processing instructions. It checks what makes a document well
// formed as QXmlStreamReader does (encoding, characters, entities, names, matching tags,
// repeated attributes, declared namespace prefixes, one root element) and refuses a document
// type declaration. Comments and processing instructions are passed over, not reported.
//
// A document that declares an encoding other than UTF-8 (or begins as UTF-16 would) is not
// read: otherEncoding() says so, and the caller reads the part again through QXmlStreamReader.
//
// The device is read a piece at a time; what is held is the token being read and the piece it
// ends in, so a token must be bounded by the device (the workbook's parts are: see XmlShape).
#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>

#include <string>

class QIODevice;

namespace Workbook {

class XmlScanner
{
public:
    using TokenType = QXmlStreamReader::TokenType;

    // An attribute's value as read (entities replaced, blanks normalised): valid until the next
    // readNext().
    class Value
    {
    public:
        Value() = default;
        Value(const char *data, int size) : m_data(data), m_size(size) {}
        bool isEmpty() const { return m_size == 0; }
        int size() const { return m_size; }
        // A byte as a character: what is not ASCII is never a letter or digit a caller looks for.
        QChar at(int i) const { return QChar(uchar(m_data[i])); }
        int toInt(bool *ok = nullptr) const;
        QString toString() const { return QString::fromUtf8(m_data, m_size); }
        bool operator==(QLatin1String other) const
        {
            return other.size() == m_size && (m_size == 0 || std::char_traits<char>::compare(m_data, other.data(), size_t(m_size)) == 0);
        }
        bool operator!=(QLatin1String other) const { return !(*this == other); }

    private:
        const char *m_data = "";
        int m_size = 0;
    };

    // The attributes of the current start element, without namespace declarations.
    class Attributes
    {
    public:
        Value value(QLatin1String qualifiedName) const;
        int size() const { return m_entries.size(); }
        QLatin1String qualifiedName(int i) const;
        Value value(int i) const;

    private:
        friend class XmlScanner;
        struct Entry {
            int name, nameSize, value, valueSize;   // in m_bytes
            int colon;                              // in the name; -1: none
        };
        QVector<Entry> m_entries;
        std::string m_bytes;
    };

    explicit XmlScanner(QIODevice *device);

    TokenType readNext();
    TokenType tokenType() const { return m_token; }
    bool atEnd() const { return m_token == QXmlStreamReader::EndDocument || m_token == QXmlStreamReader::Invalid; }
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    void raiseError(const QString &message);
    bool otherEncoding() const { return m_otherEncoding; }

    // The local name of the current start or end element (its bytes; compared with ASCII names).
    QLatin1String name() const { return QLatin1String(m_name.data() + m_localAt, int(m_name.size()) - m_localAt); }
    const Attributes &attributes() const { return m_attributes; }
    const QString &text() const { return m_text; }

private:
    bool fill();
    bool validate();
    void dropCutCharacter();
    bool prolog();
    int find(int from, char c);
    int find(int from, const char *what, int size);
    bool error(const QString &message);
    bool readText(int end);
    bool readStartTag();
    bool readEndTag();
    void closeElement();
    bool readMarkup();
    bool readInstruction();
    bool declared(const char *prefix, int size) const;
    bool decode(const char *p, int n, bool attribute, std::string *out);

    QIODevice *m_device;
    QByteArray m_buffer;
    int m_pos = 0;          // the next byte to read
    int m_checked = 0;      // bytes of m_buffer whose encoding is checked
    bool m_eof = false;
    bool m_started = false;
    bool m_otherEncoding = false;
    // The encoding check's state across pieces: continuation bytes still due, the bounds of the
    // next one, whether the sequence so far is EF BF (U+FFFE and U+FFFF are no characters), and
    // how many bytes of it were seen.
    int m_due = 0;
    uchar m_low = 0x80, m_high = 0xBF;
    int m_leadEF = 0;
    int m_sequence = 0;   // bytes of the character being checked

    TokenType m_token = QXmlStreamReader::NoToken;
    QString m_error;
    bool m_pendingEnd = false;   // an empty element's end comes next
    bool m_seenRoot = false;
    bool m_rootClosed = false;

    std::string m_name;    // qualified name of the current element
    int m_localAt = 0;     // where its local name begins
    std::string m_stack;   // qualified names of the open elements, one after another
    QVector<int> m_stackAt;
    std::string m_prefixes;   // declared namespace prefixes, each closed by a NUL
    QVector<QPair<int, int>> m_prefixAt;   // (depth, offset in m_prefixes)
    Attributes m_attributes;
    std::string m_scratch;
    QString m_text;
};

} // namespace Workbook
