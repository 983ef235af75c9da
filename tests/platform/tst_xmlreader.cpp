// The workbook's XML reader (libexpat underneath) against QXmlStreamReader: the same events
// for well-formed documents in every encoding, read whole and a few bytes at a time; refused
// where QXmlStreamReader refuses, and where namespace declarations are wrong; the bounds of
// nesting and of a token's length hold in UTF-16 as in UTF-8.
#include "testenv.h"
#include "xmlevents.h"

#include "platform/xmlreader.h"

using Workbook::XmlReader;

namespace {

// Builds the reference result: XmlEvents::of renders what QXmlStreamReader reports for the same
// bytes as one string and sets ok, so each test compares the reader's string and flag against this
// one.
QString qtEvents(const QByteArray &xml, bool *ok)
{
    QXmlStreamReader x(xml);
    return XmlEvents::of(x, ok);
}

// The worksheet case has a CRLF after the declaration, a default and a prefixed namespace,
// xml:space, entity references in text and in a formula, and text beyond ASCII. utf16() reuses it,
// so the declaration must keep exactly encoding="UTF-8" for the rename there to apply.
const char *const kSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1:C2\"/><sheetData>"
    "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>12.5</v></c>"
    "<c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> 房产 &amp; 客户 </t></is></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"str\"><f>A1&amp;\"x\"</f><v>a&lt;b&gt;c</v></c></row>"
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\"/></worksheet>";

// The document in UTF-16 (its declaration, if any, naming UTF-16).
QByteArray utf16(const QByteArray &utf8, QSysInfo::Endian order, bool mark)
{
    // Decoding first makes each QChar one UTF-16 code unit. A character beyond the Basic
    // Multilingual Plane is already a surrogate pair here, so the loop below writes both halves
    // unchanged.
    QString text = QString::fromUtf8(utf8);
    // Only this exact double-quoted, upper-case spelling is rewritten. A document without a
    // declaration stays without one, and a single-quoted or lower-case one would keep naming
    // UTF-8.
    text.replace(QLatin1String("encoding=\"UTF-8\""), QLatin1String("encoding=\"UTF-16\""));
    if (mark)
        text.prepend(QChar(0xFEFF));
    QByteArray out;
    // Two bytes per code unit; the mark, when prepended, is counted in text.size().
    out.reserve(text.size() * 2);
    for (const QChar c : qAsConst(text)) {
        const ushort u = c.unicode();
        // Example: "<a/>" with a mark in little-endian order gives FF FE 3C 00 61 00 2F 00 3E 00,
        // ten bytes. In big-endian order each pair is swapped, starting FE FF 00 3C.
        if (order == QSysInfo::LittleEndian)
            out += char(u & 0xFF), out += char(u >> 8);
        else
            out += char(u >> 8), out += char(u & 0xFF);
    }
    return out;
}

// A root of some thousands of elements, texts and empty elements.
QByteArray manyTokens()
{
    // The repeated piece is 29 bytes long, so the result is 1500 × 29 + 7 = 43,507 bytes. It
    // contains exactly one "</a>", which lets the tests below splice extra markup in front of the
    // root's end with replace().
    return "<a>" + QByteArray("<b x=\"1\">t</b><c/>\n<d y='2'/>").repeated(1500) + "</a>";
}

} // namespace

class TestXmlReader : public QObject
{
    Q_OBJECT
private slots:
    // Each row must be well formed for QXmlStreamReader; sameEventsAsQt checks this before
    // comparing anything.
    void sameEventsAsQt_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("worksheet") << QByteArray(kSheet);
        QTest::newRow("no declaration, byte order mark") << QByteArray("\xEF\xBB\xBF<a b=\"1\"/>");
        QTest::newRow("declaration in single quotes, lower-case encoding")
            << QByteArray("<?xml version='1.0' encoding='utf-8'?>\n<a/>\n");
        QTest::newRow("declaration without encoding") << QByteArray("<?xml version=\"1.0\" standalone=\"no\" ?><a/>");
        QTest::newRow("references in text and values")
            << QByteArray("<a v=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x4e2d;&#x1F600;\">&#13;&#10;&#9;x&#x20AC;y&amp;z</a>");
        QTest::newRow("line ends in text") << QByteArray("<a>x\r\ny\rz\n</a>");
        QTest::newRow("blanks in values") << QByteArray("<a b=\"x\r\ny\tz\nw\rv\" c='&#10;'/>");
        QTest::newRow("CDATA") << QByteArray("<a>x<![CDATA[<&amp;\r\n]]]]>y<![CDATA[]]></a>");
        QTest::newRow("comments and instructions in text")
            << QByteArray("<!-- head --><?pi x?><a>x<!-- - a - -->y<?target data?>z<b/></a><!-- tail -->\n");
        QTest::newRow("prefixes") << QByteArray("<x:a xmlns:x=\"u\" xmlns=\"d\" x:b=\"1\" c=\"2\"><x:c xml:space=\"preserve\"/>"
                                                "<y:d xmlns:y=\"v\" y:e=\"3\"/></x:a>");
        QTest::newRow("a prefix declared after its use in the tag") << QByteArray("<a p:b=\"1\" xmlns:p=\"u\"><p:c/></a>");
        QTest::newRow("a prefix declared again inside") << QByteArray("<a xmlns:p=\"u\"><b xmlns:p=\"v\"><p:c/></b><p:d/></a>");
        QTest::newRow("blanks in tags") << QByteArray("<a\tb = \"1\"\n c\r\n=\t'2' ><d\n/></a\n>");
        QTest::newRow("quotes and greater-than in values") << QByteArray("<a b=\"'>'\" c='\"/>\"'/>");
        QTest::newRow("text beyond the Basic Multilingual Plane") << QByteArray("<a>\xF0\x9F\x98\x80 \xE4\xB8\xAD\xC3\xA9 \x7F</a>");
        QTest::newRow("names beyond ASCII") << QByteArray("<\xE6\x95\xB0 \xC3\xA9=\"1\"><_a-b.c/></\xE6\x95\xB0>");
        QTest::newRow("blank text between elements") << QByteArray("<a>\n  <b> </b>\n</a>");
        // Attributes n0 to n39, all distinct, with values i × 7 (n39="273").
        QTest::newRow("many attributes") << [] {
            QByteArray xml("<a");
            for (int i = 0; i < 40; ++i)
                xml += " n" + QByteArray::number(i) + "=\"" + QByteArray::number(i * 7) + "\"";
            return xml + "/>";
        }();
        // A text of over 270,000 bytes with a reference in the middle. It is far longer than the
        // largest piece size of 4096 used below, so it must be assembled across many reads.
        QTest::newRow("a text across many pieces") << "<a>" + QByteArray(200000, 'x') + "&amp;" + QByteArray(70000, 'y') + "</a>";
        // a zero-width no-break space is a byte order mark only before the document
        QTest::newRow("U+FEFF opening a text") << QByteArray("<a>\xEF\xBB\xBFx</a>");
        QTest::newRow("U+FEFF opening a text after a byte order mark") << QByteArray("\xEF\xBB\xBF<a>\xEF\xBB\xBF</a>");
        QTest::newRow("U+FEFF twice opening a text and a value")
            << QByteArray("<a b=\"\xEF\xBB\xBF\xEF\xBB\xBFy\">\xEF\xBB\xBF\xEF\xBB\xBFx</a>");
        QTest::newRow("byte order mark before the declaration")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x</a>");
        // The full worksheet in both byte orders, so the namespace and reference handling is
        // checked again after transcoding.
        QTest::newRow("UTF-16, little-endian, byte order mark") << utf16(kSheet, QSysInfo::LittleEndian, true);
        QTest::newRow("UTF-16, big-endian, byte order mark") << utf16(kSheet, QSysInfo::BigEndian, true);
        QTest::newRow("UTF-16 without a byte order mark") << utf16("<a>\xE4\xB8\xAD</a>", QSysInfo::LittleEndian, false);
        // Two hundred siblings, each closed before the next opens. They must be read even though
        // nesting deeper than 64 levels is refused (see boundsInEveryEncoding).
        QTest::newRow("UTF-16, more than 64 elements one after another")
            << utf16("<a>" + QByteArray("<b x=\"1\">t</b>").repeated(200) + "</a>", QSysInfo::LittleEndian, true);
        QTest::newRow("declared Latin-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xE9</a>");
        // thousands of tokens in one piece, empty elements among them (expat reports their end
        // at once after their start)
        QTest::newRow("more tokens than are taken from expat at once") << manyTokens();
        QTest::newRow("more tokens than are taken at once, UTF-16") << utf16(manyTokens(), QSysInfo::LittleEndian, true);
    }
    // Each piece size must give the same event string as Qt and be accepted. Size 1 splits the
    // input at every byte boundary, and 3 and 7 split multi-byte characters and references at
    // changing offsets.
    void sameEventsAsQt()
    {
        QFETCH(QByteArray, xml);
        bool qtOk = false;
        const QString expected = qtEvents(xml, &qtOk);
        // Guards the data. A row Qt refuses would otherwise compare two failures and prove
        // nothing.
        QVERIFY2(qtOk, "the case is not well formed");
        for (int step : {0, 1, 3, 7, 4096}) {
            bool ok = false;
            QCOMPARE(XmlEvents::ofReader(xml, step, &ok), expected);
            QVERIFY2(ok, qPrintable(QStringLiteral("refused read in pieces of %1").arg(step)));
        }
    }

    // Every row here must be refused by Qt first and then by the reader, whole and in pieces.
    void refusedLikeQt_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("control character in text") << QByteArray("<a>x\x01y</a>");
        QTest::newRow("control character in a value") << QByteArray("<a b=\"x\x01y\"/>");
        // The explicit length of 10 keeps the embedded NUL; the length taken from the C string
        // would stop at "<a>x".
        QTest::newRow("NUL in text") << QByteArray("<a>x\0y</a>", 10);
        QTest::newRow("bad UTF-8") << QByteArray("<a>\xC3\x28</a>");
        QTest::newRow("overlong UTF-8") << QByteArray("<a>\xC0\xAF</a>");
        QTest::newRow("surrogate in UTF-8") << QByteArray("<a>\xED\xA0\x80</a>");
        QTest::newRow("U+FFFE") << QByteArray("<a>\xEF\xBF\xBE</a>");
        QTest::newRow("beyond U+10FFFF") << QByteArray("<a>\xF4\x90\x80\x80</a>");
        QTest::newRow("character cut short") << QByteArray("<a>\xE4\xB8</a>");
        QTest::newRow("character cut off at the end of the text") << QByteArray("<a>\xE4\xB8");
        QTest::newRow("reference to NUL") << QByteArray("<a>&#0;</a>");
        QTest::newRow("reference to a control character") << QByteArray("<a>&#1;</a>");
        QTest::newRow("reference to U+FFFE") << QByteArray("<a>&#xFFFE;</a>");
        QTest::newRow("reference to a surrogate") << QByteArray("<a>&#xD800;</a>");
        QTest::newRow("reference beyond U+10FFFF") << QByteArray("<a>&#x110000;</a>");
        // The number overflows even a 64-bit integer, so it checks refusal when the number cannot
        // be converted.
        QTest::newRow("reference with a huge number") << QByteArray("<a>&#99999999999999999999;</a>");
        QTest::newRow("empty reference") << QByteArray("<a>&#x;</a>");
        QTest::newRow("undeclared entity") << QByteArray("<a>&foo;</a>");
        QTest::newRow("ampersand alone in a value") << QByteArray("<a b=\"&\"/>");
        QTest::newRow("less-than in a value") << QByteArray("<a b=\"<\"/>");
        QTest::newRow("]]> in text") << QByteArray("<a>]]></a>");
        QTest::newRow("attribute twice") << QByteArray("<a b=\"1\" b=\"2\"/>");
        // i % 39 repeats only n0 (at i = 0 and i = 39), so the duplicate is the first and last of
        // 40 attributes.
        QTest::newRow("attribute twice among many") << [] {
            QByteArray xml("<a");
            for (int i = 0; i < 40; ++i)
                xml += " n" + QByteArray::number(i % 39) + "=\"1\"";
            return xml + "/>";
        }();
        QTest::newRow("undeclared element prefix") << QByteArray("<x:a/>");
        QTest::newRow("undeclared attribute prefix") << QByteArray("<a x:b=\"1\"/>");
        QTest::newRow("prefix out of scope") << QByteArray("<a><b xmlns:p=\"u\"/><p:c/></a>");
        QTest::newRow("text after the root") << QByteArray("<a/>x");
        QTest::newRow("text before the root") << QByteArray("x<a/>");
        QTest::newRow("two roots") << QByteArray("<a/><b/>");
        QTest::newRow("no root") << QByteArray("  <!-- x -->  ");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("double hyphen in a comment") << QByteArray("<a><!-- a -- b --></a>");
        QTest::newRow("declaration later") << QByteArray("<a><?xml version='1.0'?></a>");
        QTest::newRow("blank before the declaration") << QByteArray(" <?xml version=\"1.0\"?><a/>");
        QTest::newRow("value without quotes") << QByteArray("<a b=1/>");
        QTest::newRow("no blank between attributes") << QByteArray("<a b=\"1\"c=\"2\"/>");
        QTest::newRow("attribute without value") << QByteArray("<a b/>");
        QTest::newRow("tags crossed") << QByteArray("<a><b></a></b>");
        QTest::newRow("end tag of another name") << QByteArray("<a></ab>");
        QTest::newRow("end tag without start") << QByteArray("<a/></a>");
        QTest::newRow("name starting with a digit") << QByteArray("<1a/>");
        QTest::newRow("name with two colons") << QByteArray("<a:b:c/>");
        QTest::newRow("document type declaration") << QByteArray("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>");
        QTest::newRow("CDATA outside the root") << QByteArray("<![CDATA[x]]><a/>");
        QTest::newRow("other markup declaration") << QByteArray("<a><!ELEMENT a ANY></a>");
        QTest::newRow("less-than in a tag") << QByteArray("<a <b/>");
        // The outer a is still open when <d></e> arrives, so the crossing comes only after tens of
        // thousands of bytes of valid tokens.
        QTest::newRow("tags crossed after thousands of tokens") << QByteArray(manyTokens()).replace("</a>", "<d></e></a>");
        QTest::newRow("control character after thousands of tokens")
            << QByteArray(manyTokens()).replace("</a>", "x\x01</a>");
    }
    // Qt must refuse each row first, so the case really is malformed. The reader is then tried
    // with no split and with pieces of 1 and 5.
    void refusedLikeQt()
    {
        QFETCH(QByteArray, xml);
        bool ok = true;
        qtEvents(xml, &ok);
        QVERIFY2(!ok, "the case is well formed");
        for (int step : {0, 1, 5}) {
            XmlEvents::ofReader(xml, step, &ok);
            QVERIFY2(!ok, qPrintable(QStringLiteral("read in pieces of %1").arg(step)));
        }
    }

    // Refused although QXmlStreamReader reads them: namespace declarations that the namespaces
    // recommendation forbids, bytes after the root element that are no character.
    void refusedBeyondQt_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("a character cut off after the root") << QByteArray("<a>x</a>\n\xE6\x88");
        QTest::newRow("a character cut off after a short root") << QByteArray("<a/>\xC2");
        QTest::newRow("a prefix undeclared") << QByteArray("<a xmlns:p=\"\"/>");
        QTest::newRow("xml bound to another name") << QByteArray("<a xmlns:xml=\"u\"/>");
        QTest::newRow("xmlns declared") << QByteArray("<a xmlns:xmlns=\"u\"/>");
        QTest::newRow("the xml namespace as the default") << QByteArray("<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>");
        QTest::newRow("the xmlns namespace bound") << QByteArray("<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>");
        QTest::newRow("one attribute twice under two prefixes")
            << QByteArray("<a xmlns:p=\"u\" xmlns:q=\"u\" p:b=\"1\" q:b=\"2\"/>");
    }
    // There is no Qt check here, because QXmlStreamReader reads these rows.
    void refusedBeyondQt()
    {
        QFETCH(QByteArray, xml);
        for (int step : {0, 1}) {
            bool ok = true;
            XmlEvents::ofReader(xml, step, &ok);
            QVERIFY2(!ok, qPrintable(QStringLiteral("read in pieces of %1").arg(step)));
        }
    }

    // What is held stays bounded in every encoding: nesting, a run of text, a tag, a comment.
    void boundsInEveryEncoding_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("error");   // empty: read
        // A run of exactly kMaxTokenBytes. The cases below add one byte to it ("y") to cross the
        // bound, and use half of it to stay inside.
        const QByteArray mega = QByteArray(int(XmlReader::kMaxTokenBytes), 'x');
        // With 64 nested a elements the document is read, and with 65 it fails. The third case
        // wraps 64 more a elements inside the root of manyTokens(), giving depth 65 after
        // thousands of tokens.
        const QList<QPair<QByteArray, QString>> cases = {
            {QByteArray("<a>").repeated(64) + QByteArray("</a>").repeated(64), QString()},
            {QByteArray("<a>").repeated(65) + QByteArray("</a>").repeated(65), "elements nested deeper than 64 levels"},
            {QByteArray(manyTokens()).replace("</a>", QByteArray("<a>").repeated(64) + QByteArray("</a>").repeated(65)),
             "elements nested deeper than 64 levels"},
            {"<a>" + QByteArray(XmlReader::kMaxTokenBytes / 2, 'x') + "</a>", QString()},
            {"<a>" + mega + "y</a>", "a text longer than 1048576 bytes"},
            {"<a><![CDATA[" + mega + "y]]></a>", "a text longer than 1048576 bytes"},
            {"<a b=\"" + mega + "\"/>", "markup longer than 1048576 bytes"},
            {"<a><!--" + mega + "--></a>", "markup longer than 1048576 bytes"},
        };
        // Each case runs once in UTF-8 and once in UTF-16 with the same expected error, although
        // the UTF-16 input is twice as many bytes.
        for (const auto &c : cases) {
            // The size in the name keeps rows distinct whose first 12 bytes match. For example,
            // the two nesting cases both start "<a><a><a><a>" but are 448 and 455 bytes long.
            const QString name = QString::fromLatin1(c.first.left(12)) + QStringLiteral("… of %1 bytes").arg(c.first.size());
            QTest::newRow(qPrintable(name + QStringLiteral(", UTF-8"))) << c.first << c.second;
            QTest::newRow(qPrintable(name + QStringLiteral(", UTF-16"))) << utf16(c.first, QSysInfo::LittleEndian, true)
                                                                        << c.second;
        }
    }
    // A piece size of 4096 means the long runs arrive in many pieces.
    void boundsInEveryEncoding()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, error);
        bool ok = false;
        QString why;
        XmlEvents::ofReader(xml, 4096, &ok, &why);
        // Success must match an empty expected error, and the reason must match exactly. After a
        // successful read, why is expected to stay empty.
        QCOMPARE(ok, error.isEmpty());
        QCOMPARE(why, error);
    }

    // A byte order mark is read whatever the pieces the device hands out.
    void byteOrderMarkInSmallPieces()
    {
        // The three-byte mark and the declaration start the input, so pieces of 1 to 9 bytes cut
        // the mark and the declaration at every position.
        const QByteArray xml("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE4\xB8\xAD</a>");
        for (int step = 1; step <= 9; ++step) {
            bool ok = false;
            QCOMPARE(XmlEvents::ofReader(xml, step, &ok), QStringLiteral("<a>{中}</a>"));
            QVERIFY2(ok, qPrintable(QStringLiteral("pieces of %1").arg(step)));
        }
    }

    // Every document cut short is refused, wherever the cut falls (a damaged zip entry ends so).
    void truncatedRefused()
    {
        const QByteArray xml(kSheet);
        // Every proper prefix of the worksheet, from 0 bytes up to one byte short, must be
        // refused. This includes the empty input and cuts inside the declaration, a tag, a
        // reference or a multi-byte character.
        for (int size = 0; size < xml.size(); ++size) {
            bool ok = true;
            // Odd lengths are read without splitting and even lengths in pieces of 3, so both ways
            // meet cuts at every offset.
            XmlEvents::ofReader(xml.left(size), size % 2 ? 0 : 3, &ok);
            QVERIFY2(!ok, qPrintable(QStringLiteral("read %1 of %2 bytes").arg(size).arg(xml.size())));
        }
    }

    // Attribute values as the sheet parser reads them.
    void values_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("isNumber");
        QTest::newRow("digits") << QByteArray("42") << 42 << true;
        QTest::newRow("signs and blanks") << QByteArray(" -7 ") << -7 << true;
        QTest::newRow("plus") << QByteArray("+3") << 3 << true;
        QTest::newRow("largest int") << QByteArray("2147483647") << 2147483647 << true;
        // The value is written through a long long literal because 2147483648 itself does not fit
        // in an int.
        QTest::newRow("smallest int") << QByteArray("-2147483648") << int(-2147483648LL) << true;
        // This is one past INT_MAX. It must be refused with 0 returned, not wrapped around.
        QTest::newRow("beyond int") << QByteArray("2147483648") << 0 << false;
        QTest::newRow("very long") << QByteArray(40, '9') << 0 << false;
        QTest::newRow("empty") << QByteArray() << 0 << false;
        QTest::newRow("sign alone") << QByteArray("-") << 0 << false;
        QTest::newRow("not a number") << QByteArray("1a") << 0 << false;
        QTest::newRow("decimal") << QByteArray("1.0") << 0 << false;
        // Only XML blanks (tab, CR, LF, space) may surround the digits; valuesWithOtherBlanks
        // checks the others.
        QTest::newRow("XML blanks around") << QByteArray("\t 12\r\n") << 12 << true;
    }
    void values()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, number);
        QFETCH(bool, isNumber);
        // ok starts as the opposite of the expected result, so a toInt that never writes ok fails
        // the second comparison.
        bool ok = !isNumber;
        // The value is given as a pointer and a length, not a terminated string; the empty row
        // passes a length of 0.
        QCOMPARE(XmlReader::Value(value.constData(), value.size()).toInt(&ok), number);
        QCOMPARE(ok, isNumber);
    }

    // A blank beyond ASCII is no blank of XML: such a value is no number (QString::toInt
    // would take it for one).
    void valuesWithOtherBlanks()
    {
        // Each blank is tried before the digit, after it, and between two digits. In every
        // position the whole value must be refused, not partly parsed.
        for (const QByteArray &blank : {QByteArray("\xC2\xA0"), QByteArray("\xE3\x80\x80"), QByteArray("\xE2\x80\x83")})
            for (const QByteArray &value : {blank + "1", "1" + blank, "1" + blank + "2"}) {
                // ok starts true, so the value must actively be marked as no number.
                bool ok = true;
                QCOMPARE(XmlReader::Value(value.constData(), value.size()).toInt(&ok), 0);
                // The hex dump names the failing value, because its raw bytes may not print
                // readably in the test log.
                QVERIFY2(!ok, value.toHex().constData());
            }
    }
};

VARNEK_TEST_MAIN(TestXmlReader)
#include "tst_xmlreader.moc"
