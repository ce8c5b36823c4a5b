#include "store/UnplacedRows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "store/LibHORM.h"

namespace {

struct FirstRow {
    int count = 0;
    qint64 id = -1;
    QString key;   // the key column as SQL quotes it
};

// Rows of table whose ID is not among the placed ones: those whose key (a
// whole number) names a row that is itself left out are counted in
// leftWith, the others in first, which keeps the first of them by ID. Only
// the ID and the key are read, which an index on the key holds: the rows'
// blobs are not. unplaced gets the IDs of the rows in first when given.
// False when the table could not be read whole.
bool findUnplaced(LibHORM& lib, const QString& table, const QString& key, const QSet<qint64>& placed,
                  const QSet<qint64>& leftOut, int& leftWith, FirstRow& first, QSet<qint64>* unplaced)
{
    QSqlQuery query(*lib.database());
    query.setForwardOnly(true);
    if (!lib.execute(query, QStringLiteral("SELECT ID, CASE WHEN typeof(%1) = 'integer' THEN %1 END, "
                                           "substr(quote(%1), 1, 41) FROM %2")
                                .arg(key, table)))
        return false;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        if (placed.contains(id))
            continue;
        const QVariant owner = query.value(1);
        if (!owner.isNull() && leftOut.contains(owner.toLongLong())) {
            ++leftWith;
            continue;
        }
        if (unplaced)
            unplaced->insert(id);
        if (first.count++ == 0 || id < first.id) {
            first.id = id;
            first.key = query.value(2).toString();
        }
    }
    return query.lastError().type() == QSqlError::NoError;
}

// The rows found, for the user.
QString rowsText(const FirstRow& stations, const QString& stationName, int samplesOfUnplaced, const FirstRow& samples)
{
    QStringList parts;
    if (stations.count > 0) {
        const QString contained =
            samplesOfUnplaced > 0 ? QStringLiteral("（含 %1 条采样数据）").arg(samplesOfUnplaced) : QString();
        parts << QStringLiteral("%1 个测点%2不属于任何测线（第一个：ID %3 的测点 %4，Data_LineID 值 %5）")
                     .arg(stations.count)
                     .arg(contained, QString::number(stations.id), stationName, stations.key);
    }
    if (samples.count > 0)
        parts << QStringLiteral("%1 条采样数据不属于任何测点（第一条：ID %2 的采样，Data_PointID 值 %3）")
                     .arg(samples.count)
                     .arg(QString::number(samples.id), samples.key);
    return parts.join(QStringLiteral("，另有 "));
}

} // namespace

QString UnplacedRows::valueText(const QVariant& value)
{
    if (value.type() == QVariant::ByteArray)
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().left(8).toHex().toUpper()));
    return value.toString();
}

QString UnplacedRows::describe(LibHORM& lib, const QSet<qint64>& placedStations, const QSet<qint64>* placedSamples,
                               bool& complete)
{
    complete = false;
    if (!lib.database())
        return QString();
    FirstRow stations;
    QSet<qint64> unplacedStations;
    int none = 0;
    if (!findUnplaced(lib, QStringLiteral("Data_Point"), QStringLiteral("Data_LineID"), placedStations, {}, none,
                      stations, &unplacedStations))
        return QString();
    QString stationName;
    if (stations.count > 0 && !lib.isAbsent(QStringLiteral("Data_Point"), QStringLiteral("NAME"))) {
        QSqlQuery query(*lib.database());
        if (!lib.execute(query, QStringLiteral("SELECT NAME FROM Data_Point WHERE ID = %1").arg(stations.id))
            || !query.next())
            return QString();
        stationName = valueText(query.value(0));
    }

    // The samples of a station that is left out go with it.
    int samplesOfUnplaced = 0;
    FirstRow samples;
    if (placedSamples) {
        if (!findUnplaced(lib, QStringLiteral("Data_Sample"), QStringLiteral("Data_PointID"), *placedSamples,
                          unplacedStations, samplesOfUnplaced, samples, nullptr))
            return QString();
    } else {
        if (!unplacedStations.isEmpty()) {
            QStringList ids;
            for (qint64 id : qAsConst(unplacedStations))
                ids << QString::number(id);
            QSqlQuery query(*lib.database());
            if (!lib.execute(query, QStringLiteral("SELECT COUNT(*) FROM Data_Sample WHERE typeof(Data_PointID) = "
                                                   "'integer' AND Data_PointID IN (%1)")
                                        .arg(ids.join(QLatin1Char(','))))
                || !query.next())
                return QString();
            samplesOfUnplaced = query.value(0).toInt();
        }
        // Samples whose key names no station at all, found by reading the
        // key's index only.
        QSqlQuery query(*lib.database());
        QSqlQuery key(*lib.database());
        const bool found =
            lib.execute(query, QStringLiteral("SELECT COUNT(*), MIN(ID) FROM Data_Sample WHERE Data_PointID IS NULL "
                                              "OR Data_PointID NOT IN (SELECT ID FROM Data_Point)"))
            && query.next()
            && (query.value(0).toInt() == 0
                || (lib.execute(key, QStringLiteral("SELECT substr(quote(Data_PointID), 1, 41) FROM Data_Sample "
                                                    "WHERE ID = %1").arg(query.value(1).toLongLong()))
                    && key.next()));
        // The stations found are told even so.
        if (!found)
            return rowsText(stations, stationName, samplesOfUnplaced, FirstRow());
        samples.count = query.value(0).toInt();
        samples.id = query.value(1).toLongLong();
        samples.key = key.isValid() ? key.value(0).toString() : QString();
    }
    complete = true;
    return rowsText(stations, stationName, samplesOfUnplaced, samples);
}
