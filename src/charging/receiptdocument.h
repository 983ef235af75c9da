#pragma once
// The printed form of a fee or prepayment receipt: a rich-text document built from the plain
// receipt (receiptlayout.h). Outer table of 4 rows and 2 columns (the second 20 units wide):
// title; head line (owner, print date, number); the 8-row item table with the copy attribution
// beside it; footer (reminder, operator).
#include "charging/receiptlayout.h"

#include <QFont>

class QObject;
class QString;
class QTextCursor;
class QTextDocument;
class QTextTable;
class QTextTableFormat;

// The document of a receipt, in the given default font; owned by the caller (parent optional).
QTextDocument *buildReceiptDocument(const Receipt::Head &head, const Receipt::Grid &grid,
                                    const QFont &font, QObject *parent = nullptr);

// The frame every printed voucher shares, inserted at the cursor: an outer table of 4 rows and
// 2 columns (the second 20 units wide, over the caller's format) with the title in the first row
// and the copy attribution in the narrow column of the third. Returns the outer table.
QTextTable *insertReceiptFrame(QTextCursor &cursor, QTextTableFormat outerFormat,
                               const QString &title, const QString &attribution);
