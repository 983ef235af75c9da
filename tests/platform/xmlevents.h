#pragma once
// An XML document's events as a reader gives them, written as one text so that two readers
// can be compared: elements with their attributes in order, the text between markup merged
// (a reader may cut it at references, CDATA sections and comments), text outside the root
// element left out. A document type declaration counts as an error, as the workbook reader
// refuses it.
#include "platform/xmlreader.h"

#include <QBuffer>
#include <QIODevice>
#include <QXmlStreamReader>

#include <cstring>

namespace XmlEvents {

// Hands out at most `step` bytes a read, as an unpacking zip entry hands out pieces.
class Trickle : public QIODevice
{
public:
    Trickle(const QByteArray &data, int step) : m_data(data), m_step(step) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(qMin<qint64>(maxSize, m_step), m_data.size() - m_at);
        std::memcpy(data, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    int m_step;
    qint64 m_at = 0;
};

inline QString nameText(const QXmlStreamReader &x)
{
    return x.qualifiedName().toString();
}

inline QString nameText(const Workbook::XmlReader &x)
{
    return x.qualifiedName();
}

inline void appendAttributes(QString *out, const QXmlStreamAttributes &attributes)
{
    for (const QXmlStreamAttribute &a : attributes)
        *out += QLatin1Char(' ') + a.qualifiedName().toString() + QStringLiteral("=\"") + a.value().toString() + QLatin1Char('"');
}

inline void appendAttributes(QString *out, const Workbook::XmlReader::Attributes &attributes)
{
    for (int i = 0; i < attributes.size(); ++i)
        *out += QLatin1Char(' ') + attributes.qualifiedName(i) + QStringLiteral("=\"") + attributes.value(i).toString()
                + QLatin1Char('"');
}

// The events up to the end of the document or the first error; *ok: read without an error.
template <class Reader>
QString of(Reader &x, bool *ok)
{
    QString out, text;
    int depth = 0;
    auto flush = [&] {
        if (!text.isEmpty())
            out += QLatin1Char('{') + text + QLatin1Char('}');
        text.clear();
    };
    while (!x.atEnd()) {
        const QXmlStreamReader::TokenType t = x.readNext();
        if (t == QXmlStreamReader::DTD) {
            x.raiseError(QStringLiteral("document type declaration"));
            break;
        }
        if (t == QXmlStreamReader::StartElement) {
            flush();
            ++depth;
            out += QLatin1Char('<') + nameText(x);
            appendAttributes(&out, x.attributes());
            out += QLatin1Char('>');
        } else if (t == QXmlStreamReader::EndElement) {
            flush();
            --depth;
            out += QStringLiteral("</") + nameText(x) + QLatin1Char('>');
        } else if (t == QXmlStreamReader::Characters && depth > 0) {
            text += x.text();
        }
    }
    flush();
    *ok = !x.hasError();
    return out;
}

// The events of XmlReader reading the document in pieces of `step` bytes (0: whole).
inline QString ofReader(const QByteArray &xml, int step, bool *ok, QString *error = nullptr)
{
    QByteArray copy = xml;
    QBuffer whole(&copy);
    whole.open(QIODevice::ReadOnly);
    Trickle pieces(xml, step);
    Workbook::XmlReader x(step > 0 ? static_cast<QIODevice *>(&pieces) : &whole);
    const QString events = of(x, ok);
    if (error)
        *error = x.errorString();
    return events;
}

} // namespace XmlEvents
