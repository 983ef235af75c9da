#pragma once
// Locking reads that lock the rows they return and nothing beside them.
//
// A locking range read (FOR UPDATE, LOCK IN SHARE MODE) locks every record it steps on, at READ
// COMMITTED as well: the first record after its range (the next meter's, fee's or property's
// row) is locked before the server sees that it is out of range, and when another save holds
// that record the read waits for it. So a save of one property waited for a save of the next
// property in key order. Here such a read is made in two steps: a plain read finds the primary
// keys of the rows the condition selects, then one locking read per 500 keys takes exactly those
// rows by their whole primary key (a unique look-up, which steps on no other record) and reads
// them as they are now, the condition applied again. Sound only where no other save can add a row
// that the condition selects between the two reads: where a row the caller changed first (the
// property's guard row, a fee's guard row) keeps every such save out until the caller ends.
//
// At REPEATABLE READ (a server that logs statements, where the transaction runner keeps the
// server's level) a plain read would fix the transaction's snapshot early; there it is one locking
// read of the condition.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "connection/transactionrunner.h"

struct LockedRead
{
    // The rows read: the locked table first, with FORCE INDEX (PRIMARY) (a locking read by key
    // must not scan), then any joins, e.g. "`meterbalance` b FORCE INDEX (PRIMARY) LEFT JOIN …".
    // The rows a join reads are locked as well.
    QString from;
    // The rows the plain read finds the keys in, when not `from` (the same tables with another
    // index: a condition that the primary key does not lead with).
    QString plainFrom;
    QStringList key;         // the locked table's primary key columns as `from` names them, in order
    QString columns;         // the select list
    QString where;           // the condition, with ? placeholders for values
    QVariantList values;
    QString order;           // "ORDER BY …" or empty; the locked rows come in this order
    int limit = 0;           // only the first `limit` rows in that order (0: all)
    bool share = false;      // LOCK IN SHARE MODE instead of FOR UPDATE
    // Whether the locking read applies the condition again (it must name only what `from`
    // holds). False: the rows are locked by key alone, for a plain read through tables that the
    // locking read leaves out (`plainFrom` a join, `from` the locked table under the same alias).
    bool whereAgain = true;
};

// Runs the read in tx. True with *rows holding the locked rows (the values of `columns`, in
// `order`); false when a statement failed (the run has its error).
bool lockedRead(TxContext &tx, const LockedRead &read, QList<QVariantList> *rows);
