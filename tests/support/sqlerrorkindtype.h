#pragma once
// SqlErrorKind as a QVariant and QTest data type, for the tests' tables of cases.
#include <QMetaType>

#include "foundation/sqlerrorkind.h"

Q_DECLARE_METATYPE(SqlErrorKind)
