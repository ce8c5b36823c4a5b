#ifndef HW_STORE_UNPLACEDROWS_H
#define HW_STORE_UNPLACEDROWS_H

#include <QSet>
#include <QString>
#include <QVariant>

class LibHORM;

// Rows of a project file that no line or station takes: stations whose line
// key names no line that was read (NULL, text, 1.5, a line whose ID changed),
// samples whose station key names no station. Reading the project through
// its lines passes over them without a trace.
class UnplacedRows
{
public:
    // The rows for the user ("1 个测点（含 1 条采样数据）不属于任何测线
    // （第一个：ID 4 的测点 12，Data_LineID 值 'two'）"); empty when every row
    // has its place. placedStations are the station IDs the read reached
    // through the lines; placedSamples the sample IDs it reached through the
    // stations, or null when samples were not read: then the samples whose
    // key names no station are found by the key alone. complete is false
    // when the file could not be searched whole.
    static QString describe(LibHORM& lib, const QSet<qint64>& placedStations, const QSet<qint64>* placedSamples,
                            bool& complete);

    // A stored value as a message shows it (bytes as the start of their
    // SQL literal).
    static QString valueText(const QVariant& value);
};

#endif // HW_STORE_UNPLACEDROWS_H
