#pragma once
// A read-only list of rows that a window reads once (or again when its user asks) and holds:
// setQuery() reads the executed statement to the end, so no statement outlives its session and
// a lost session replaced underneath (DbSession) changes nothing that the window shows, its
// chosen row or anything that follows from it (a combo box's current item). Columns are named by
// the statement's fields.
#include <QAbstractTableModel>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>
#include <QVector>

class QSqlQuery;

class HeldRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit HeldRowsModel(QObject *parent = nullptr);
    ~HeldRowsModel() override;

    // Reads the rows of an executed statement to the end and shows them in place of the rows
    // held. A statement that failed (or fails while its rows are read) leaves the list empty,
    // with its error in lastError().
    void setQuery(QSqlQuery &query);
    // Runs a statement without bound values on the default connection and reads it.
    void setQuery(const QString &sql);
    QSqlError lastError() const { return m_error; }

    QSqlRecord record() const { return m_record; }   // the statement's fields, without values
    QSqlRecord record(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QSqlRecord m_record;
    QVector<QVector<QVariant>> m_rows;
    QSqlError m_error;
};
