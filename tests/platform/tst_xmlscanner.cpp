// The workbook's own XML reader against QXmlStreamReader: the same events for well-formed
// documents, read whole and a few bytes at a time; refused where QXmlStreamReader refuses;
// documents in another encoding left to QXmlStreamReader.
#include "testenv.h"
#include "xmlevents.h"

#include "platform/xmlscanner.h"

using Workbook::XmlScanner;

namespace {

QString qtEvents(const QByteArray &xml, bool *ok)
{
    QXmlStreamReader x(xml);
    return XmlEvents::of(x, ok);
}

const char *const kSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1:C2\"/><sheetData>"
    "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>12.5</v></c>"
    "<c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> 房产 &amp; 客户 </t></is></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"str\"><f>A1&amp;\"x\"</f><v>a&lt;b&gt;c</v></c></row>"
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\"/></worksheet>";

} // namespace

class TestXmlScanner : public QObject
{
    Q_OBJECT
private slots:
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
        QTest::newRow("a character cut off after the root") << QByteArray("<a>x</a>\n\xE6\x88");
        QTest::newRow("a character cut off after a short root") << QByteArray("<a/>\xC2");
        QTest::newRow("many attributes") << [] {
            QByteArray xml("<a");
            for (int i = 0; i < 40; ++i)
                xml += " n" + QByteArray::number(i) + "=\"" + QByteArray::number(i * 7) + "\"";
            return xml + "/>";
        }();
        QTest::newRow("a text across many pieces") << "<a>" + QByteArray(200000, 'x') + "&amp;" + QByteArray(70000, 'y') + "</a>";
    }
    void sameEventsAsQt()
    {
        QFETCH(QByteArray, xml);
        bool qtOk = false;
        const QString expected = qtEvents(xml, &qtOk);
        QVERIFY2(qtOk, "the case is not well formed");
        for (int step : {0, 1, 3, 7, 4096}) {
            bool ok = false;
            QCOMPARE(XmlEvents::ofScanner(xml, step, &ok), expected);
            QVERIFY2(ok, qPrintable(QStringLiteral("refused read in pieces of %1").arg(step)));
        }
    }

    void refusedLikeQt_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("control character in text") << QByteArray("<a>x\x01y</a>");
        QTest::newRow("control character in a value") << QByteArray("<a b=\"x\x01y\"/>");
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
        QTest::newRow("reference with a huge number") << QByteArray("<a>&#99999999999999999999;</a>");
        QTest::newRow("empty reference") << QByteArray("<a>&#x;</a>");
        QTest::newRow("undeclared entity") << QByteArray("<a>&foo;</a>");
        QTest::newRow("ampersand alone in a value") << QByteArray("<a b=\"&\"/>");
        QTest::newRow("less-than in a value") << QByteArray("<a b=\"<\"/>");
        QTest::newRow("]]> in text") << QByteArray("<a>]]></a>");
        QTest::newRow("attribute twice") << QByteArray("<a b=\"1\" b=\"2\"/>");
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
    }
    void refusedLikeQt()
    {
        QFETCH(QByteArray, xml);
        bool ok = true;
        qtEvents(xml, &ok);
        QVERIFY2(!ok, "the case is well formed");
        for (int step : {0, 1, 5}) {
            XmlEvents::ofScanner(xml, step, &ok);
            QVERIFY2(!ok, qPrintable(QStringLiteral("read in pieces of %1").arg(step)));
        }
    }

    // Namespace prefixes in scope are bounded (every prefixed name is looked up among them):
    // a part declaring more is refused, however well formed.
    void prefixesBounded()
    {
        auto declaring = [](int count) {
            QByteArray xml("<a");
            for (int i = 0; i < count; ++i)
                xml += " xmlns:p" + QByteArray::number(i) + "=\"u\"";
            return xml + "><p0:b/></a>";
        };
        bool ok = false;
        XmlEvents::ofScanner(declaring(1024), 0, &ok);
        QVERIFY(ok);
        XmlEvents::ofScanner(declaring(1025), 0, &ok);
        QVERIFY(!ok);
    }

    // Every document cut short is refused, wherever the cut falls (a damaged zip entry ends so).
    void truncatedRefused()
    {
        const QByteArray xml(kSheet);
        for (int size = 0; size < xml.size(); ++size) {
            bool ok = true;
            XmlEvents::ofScanner(xml.left(size), size % 2 ? 0 : 3, &ok);
            QVERIFY2(!ok, qPrintable(QStringLiteral("read %1 of %2 bytes").arg(size).arg(xml.size())));
        }
    }

    void otherEncodingsLeftToQt_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("UTF-16 with a byte order mark") << [] {
            const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>中</a>");
            QByteArray xml("\xFF\xFE");
            xml.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            return xml;
        }();
        QTest::newRow("UTF-16 without a byte order mark")
            << QByteArray("<\0a\0/\0>\0", 8);
        QTest::newRow("declared Latin-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>");
        QTest::newRow("version 1.1") << QByteArray("<?xml version=\"1.1\"?><a/>");
        QTest::newRow("declaration out of order") << QByteArray("<?xml encoding=\"UTF-8\" version=\"1.0\"?><a/>");
    }
    void otherEncodingsLeftToQt()
    {
        QFETCH(QByteArray, xml);
        bool ok = true, other = false;
        QCOMPARE(XmlEvents::ofScanner(xml, 0, &ok, &other), QString());
        QVERIFY(!ok);
        QVERIFY(other);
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
        QTest::newRow("smallest int") << QByteArray("-2147483648") << int(-2147483648LL) << true;
        QTest::newRow("beyond int") << QByteArray("2147483648") << 0 << false;
        QTest::newRow("very long") << QByteArray(40, '9') << 0 << false;
        QTest::newRow("empty") << QByteArray() << 0 << false;
        QTest::newRow("sign alone") << QByteArray("-") << 0 << false;
        QTest::newRow("not a number") << QByteArray("1a") << 0 << false;
        QTest::newRow("decimal") << QByteArray("1.0") << 0 << false;
    }
    void values()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, number);
        QFETCH(bool, isNumber);
        bool ok = !isNumber;
        QCOMPARE(XmlScanner::Value(value.constData(), value.size()).toInt(&ok), number);
        QCOMPARE(ok, isNumber);
        bool qtOk = !isNumber;
        QCOMPARE(QString::fromLatin1(value).toInt(&qtOk), number);
        QCOMPARE(qtOk, isNumber);
    }
};

VARNEK_TEST_MAIN(TestXmlScanner)
#include "tst_xmlscanner.moc"
