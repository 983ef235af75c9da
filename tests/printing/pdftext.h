#pragma once
// Reads a printed PDF back as text, one string per page, through pdftotext (poppler-utils).
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

inline QStringList pdfPages(const QString &pdfFile, QString *error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdfFile, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdftotext failed on %1: %2")
                         .arg(pdfFile, QString::fromLocal8Bit(p.readAllStandardError()));
        return {};
    }
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// One word of a printed page with its box, in points from the page's top left corner.
struct PdfWord {
    int page = 0;          // from 0
    QString text;
    QRectF box;
    QSizeF pageSize;
};

// The words of every page with their boxes, through pdftotext -bbox.
inline QList<PdfWord> pdfWords(const QString &pdfFile, QString *error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                          pdfFile, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdftotext -bbox failed on %1: %2")
                         .arg(pdfFile, QString::fromLocal8Bit(p.readAllStandardError()));
        return {};
    }
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageRx(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    static const QRegularExpression wordRx(QStringLiteral(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    int page = -1;
    QSizeF size;
    for (const QString &line : html.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch pm = pageRx.match(line);
        if (pm.hasMatch()) {
            ++page;
            size = QSizeF(pm.captured(1).toDouble(), pm.captured(2).toDouble());
            continue;
        }
        const QRegularExpressionMatch wm = wordRx.match(line);
        if (!wm.hasMatch())
            continue;
        PdfWord w;
        w.page = page;
        w.text = wm.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                     .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                     .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        w.box = QRectF(QPointF(wm.captured(1).toDouble(), wm.captured(2).toDouble()),
                       QPointF(wm.captured(3).toDouble(), wm.captured(4).toDouble()));
        w.pageSize = size;
        words << w;
    }
    return words;
}
