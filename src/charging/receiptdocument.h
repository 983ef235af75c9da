#pragma once
// The printed form of a fee or prepayment receipt: a rich-text document built from the plain
// receipt (receiptlayout.h). Outer table of 4 rows and 2 columns (the second 20 units wide):
// title; head line (owner, print date, number); the 8-row item table with the copy attribution
// beside it; footer (reminder, operator).
#include "charging/receiptlayout.h"

#include <QFont>

class QTextDocument;
class QObject;

// The document of a receipt, in the given default font; owned by the caller (parent optional).
QTextDocument *buildReceiptDocument(const Receipt::Head &head, const Receipt::Grid &grid,
                                    const QFont &font, QObject *parent = nullptr);
