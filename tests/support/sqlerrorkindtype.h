#pragma once
// SqlErrorKind as a QVariant and QTest data type, for the tests' tables of cases.
#include <QMetaType>

#include "connection/sqlerrorkind.h"

Q_DECLARE_METATYPE(SqlErrorKind)
