#pragma once
// A pull reader of one XML part of a workbook, on libexpat. The part parsers ask for the next
// token and read the current element's local name, attributes and text, as they would of
// QXmlStreamReader; expat underneath checks what makes a document well formed, in every
// encoding it reads (UTF-8, UTF-16, ISO-8859-1, US-ASCII): characters, names, matching tags,
// repeated attributes, namespace declarations and prefixes. A document type declaration is
// refused, so no entity is ever declared or expanded.
//
// What is held stays bounded whatever the document or its encoding: elements nest at most
// maxDepth deep, and no run of text between two tags (counted as read, in UTF-8 bytes) nor any
// markup waiting to be parsed (a tag, a comment, an instruction) grows beyond maxTokenBytes; a
// document beyond either is refused with a message that says which. The device is read a
// piece at a time; what is held is the piece, the tokens taken from it and not yet handed out
// (a few hundred at most: expat is paused in between) and an unfinished token.
#include <QLatin1String>
#include <QString>
#include <QXmlStreamReader>

#include <memory>
#include <string>
#include <vector>

class QIODevice;

namespace Workbook {

class XmlReader
{
public:
    using TokenType = QXmlStreamReader::TokenType;

    static constexpr int kMaxDepth = 64;
    static constexpr qint64 kMaxTokenBytes = 1024 * 1024;

    // An attribute's value as read (references replaced, blanks normalised), in UTF-8: valid
    // until the next readNext().
    class Value
    {
    public:
        Value() = default;
        Value(const char *data, int size) : m_data(data), m_size(size) {}
        bool isEmpty() const { return m_size == 0; }
        int size() const { return m_size; }
        // A byte as a character: what is not ASCII is never a letter or digit a caller looks for.
        QChar at(int i) const { return QChar(uchar(m_data[i])); }
        // A number as XML Schema writes an integer: blanks of XML (space, tab, line ends) around
        // it, a sign, decimal digits, within int. Anything else, a blank beyond ASCII among
        // them, is no number: 0 and *ok false.
        int toInt(bool *ok = nullptr) const;
        QString toString() const;
        bool operator==(QLatin1String other) const;
        bool operator!=(QLatin1String other) const { return !(*this == other); }

    private:
        const char *m_data = "";
        int m_size = 0;
    };

    // The attributes of the current start element, without namespace declarations.
    class Attributes
    {
    public:
        // The attribute of that name without a prefix (the attributes a part's parser reads).
        Value value(QLatin1String name) const;
        // The first attribute of that local name, whatever its prefix (r:id).
        Value valueOfLocalName(QLatin1String name) const;
        int size() const { return int(m_entries.size()); }
        // "prefix:local" or "local"
        QString qualifiedName(int i) const;
        Value value(int i) const;

    private:
        friend class XmlReader;
        struct Entry {
            int local, localSize, prefix, prefixSize, value, valueSize;   // in m_bytes
        };
        std::vector<Entry> m_entries;
        std::string m_bytes;
    };

    explicit XmlReader(QIODevice *device);
    ~XmlReader();
    XmlReader(const XmlReader &) = delete;
    XmlReader &operator=(const XmlReader &) = delete;

    // StartElement, EndElement, Characters (the text between two tags, whole), EndDocument or
    // Invalid.
    TokenType readNext();
    TokenType tokenType() const { return m_token; }
    bool atEnd() const { return m_token == QXmlStreamReader::EndDocument || m_token == QXmlStreamReader::Invalid; }
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    void raiseError(const QString &message);

    // The local name of the current start or end element, in UTF-8 (compared with ASCII names).
    QLatin1String name() const;
    // The namespace of the current start or end element, in UTF-8 as written (compared with
    // ASCII names); empty for an element in no namespace.
    QLatin1String namespaceUri() const;
    // "prefix:local" or "local" of the current element.
    QString qualifiedName() const;
    const Attributes &attributes() const;
    // The current Characters token's text.
    const QString &text() const { return m_text; }

private:
    struct Event;
    struct Parser;
    bool feed();
    void fail(const QString &message);

    QIODevice *m_device;
    std::unique_ptr<Parser> m_parser;
    TokenType m_token = QXmlStreamReader::NoToken;
    QString m_error;
    QString m_text;
};

} // namespace Workbook
