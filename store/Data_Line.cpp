#include "store/Data_Line.h"

#include <QHash>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/Data_Calc.h"
#include "store/Data_Point.h"
#include "store/GateStatisticsCache.h"

namespace {

// Marks an elevation as missing; consumers skip z above 50000.
const float kMissingElevation = 100000.0f;

struct CollectedStation {
    QVector<double> times;
    QVector<double> response;
    QVector<double> raw;
    QHash<double, int> gateIndex;   // gate time -> first position
    GateStatisticsCache::Gates gates;
    // Per own gate: the value the inversions take and its error.
    QVector<double> measured;
    QVector<double> errors;
};

// A station's gates measured on its records, to be computed.
struct StatisticsJob {
    int station = -1;   // among the collected
    qint64 key = -1;
    QList<SampleRecord> samples;
};

// Single precision of a number; one beyond its range becomes the infinity
// of its sign (converting it as it stands is undefined).
float singleOf(double value)
{
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

bool isFiniteSingle(double value)
{
    return std::fabs(value) <= double(std::numeric_limits<float>::max());
}

// Whether the station's surveyed coordinates (when it has them) are finite
// single-precision numbers, as every consumer takes them.
bool hasUsableCoordinates(const Data_Point* point)
{
    return point->HasZCoord() <= 0
           || (isFiniteSingle(point->XCoord()) && isFiniteSingle(point->YCoord()) && isFiniteSingle(point->ZCoord()));
}

GPSCoordinate coordinateOf(double lineName, const Data_Point* point)
{
    GPSCoordinate c;
    c.lineNo = singleOf(lineName);
    c.pointNo = singleOf(point->NAME());
    if (point->HasZCoord() > 0) {
        c.x = singleOf(point->XCoord());
        c.y = singleOf(point->YCoord());
        c.z = singleOf(point->ZCoord());
    } else {
        c.x = c.lineNo;
        c.y = c.pointNo;
        c.z = kMissingElevation;
    }
    return c;
}

} // namespace

Data_Line::Data_Line(LibHORM* lib, QObject* parent)
    : HORM_BaseObject(lib, parent)
{
}

Data_Line::~Data_Line()
{
    delete m_points;
}

void Data_Line::setNAME(double value)
{
    m_NAME = value;
    markChanged("NAME");
}

void Data_Line::setTYPE(int value)
{
    m_TYPE = value;
    markChanged("TYPE");
}

void Data_Line::setUSE(int value)
{
    m_USE = value;
    markChanged("USE");
}

void Data_Line::setNOTE(const QString& value)
{
    m_NOTE = value;
    markChanged("NOTE");
}

void Data_Line::setSampleMode(int value)
{
    m_SampleMode = value;
    markChanged("SampleMode");
}

void Data_Line::resetSampleMode()
{
    m_SampleMode = 0;
}

HORM_Collection<Data_Point>* Data_Line::REF_Data_Point()
{
    loadReferences();
    return m_points;
}

void Data_Line::resetREF_Data_Point()
{
    delete m_points;
    m_points = new HORM_Collection<Data_Point>(lib(), QString("%1ID").arg(metaObject()->className()),
                                               hasStoredKey() ? QString::number(ID()) : QString(), this,
                                               m_pointOrder);
}

void Data_Line::setPointOrder(const QString& order)
{
    m_pointOrder = order;
    if (m_points && m_points->orderBy() != order)
        m_points->setOrderBy(order);
}

void Data_Line::setDataCalc(Data_Calc* calc)
{
    m_calc = calc;
    HORM_Collection<Data_Point>* points = REF_Data_Point();
    if (!points)
        return;
    for (int i = 0; i < points->size(); ++i) {
        if (Data_Point* point = points->at(i).value())
            point->setDataCalc(calc);
    }
}

Data_Calc* Data_Line::dataCalc() const
{
    return m_calc.data();
}

bool Data_Line::getLineData(InvParam param, QVector<QVector<double>>* curves, QVector<double>* times,
                            QVector<double>* stations, QVector<double>* offTimes,
                            QVector<GPSCoordinate>* coordinates, bool transpose, int scheme, int first, int last,
                            QVector<double>* currents, QVector<double>* damaged,
                            GateStatisticsCache* statistics, QVector<QVector<double>>* measured,
                            QVector<QVector<double>>* errors)
{
    if (damaged)
        damaged->clear();
    if (!curves || !times || !stations)
        return true;
    if (scheme < 0 || scheme > 2)
        return true;

    HORM_Collection<Data_Point>* points = REF_Data_Point();
    if (!points)
        return true;
    const int n = points->size();
    if (n <= 0 || first >= n)
        return true;
    const int lo = std::max(first, 0);
    if (last < lo)
        return true;
    const int hi = std::min(last, n - 1);

    const double tmin = param.timeWindowStart;
    const double tmax = param.timeWindowEnd;
    const double startNo = param.startStation;
    const double endNo = param.endStation;
    const bool rangeMode = startNo != -1.0 && endNo != -1.0 && endNo > startNo;

    QVector<CollectedStation> collected;
    QVector<double> names;
    QVector<double> offs;
    QVector<GPSCoordinate> coords;
    QVector<double> sendCurrents;

    // Statistics are measured a batch of stations at a time, in parallel,
    // while the reading goes on between batches.
    QVector<StatisticsJob> jobs;
    const Drumvelt instrument;
    const int batch = 2 * std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    auto measure = [&]() {
        if (jobs.isEmpty())
            return;
        CollectedStation* stations = collected.data();
        QtConcurrent::blockingMap(jobs, [&](StatisticsJob& job) {
            stations[job.station].gates = statistics->compute(job.key, scheme, job.samples, instrument);
            job.samples.clear();
        });
        jobs.clear();
    };

    LibHORM* db = lib();
    const bool began = db && db->transaction();
    bool read = true;
    for (int i = lo; i <= hi; ++i) {
        Data_Point* point = points->at(i).value();
        if (!point || point->USE() == 0 || point->TYPE() == 1)
            continue;
        const double name = point->NAME();
        // A station number that is no finite number (infinite, NaN, text),
        // or one beyond what the survey's numbers can hold, places the
        // station nowhere along the line, whatever range is chosen; so does
        // such a coordinate. Either is damage.
        const bool numbered = Data_Point::isUsableNumber(name);
        if (numbered && rangeMode && (name < startNo || name > endNo))
            continue;
        if (numbered && names.contains(name))
            continue;
        if (!numbered || !hasUsableCoordinates(point)) {
            if (damaged)
                damaged->append(name);
            continue;
        }

        double off = 0.0;
        double current = 0.0;
        // A station read in part would be taken at a current it was not
        // measured at; under a lock the next would only wait as long.
        read = point->sampleMeans(off, current);
        if (!read) {
            point->releaseSampleBlobs();
            break;
        }
        if (off > 1.1 && off < 30.0)
            off = 64.5;
        offs.append(off);

        CollectedStation station;
        point->unpackWindow(scheme, station.response, station.times, station.raw, tmin, tmax);
        if (station.response.isEmpty() || station.times.isEmpty()) {
            point->releaseSampleBlobs();
            continue;
        }
        // The gates measured on the station's records are taken from its
        // samples while they are at hand.
        if (statistics && !statistics->find(point->ID(), scheme, &station.gates)) {
            StatisticsJob job;
            job.station = collected.size();
            job.key = point->ID();
            job.samples = Data_Point::readSampleRecords({point}).value(0);
            jobs.append(job);
        }
        // The raw records are only needed for the turn-off time, the
        // current and the statistics; a whole line of them must not stay in
        // memory.
        point->releaseSampleBlobs();

        const int own = station.times.size();
        for (int g = own - 1; g >= 0; --g)
            station.gateIndex.insert(station.times.at(g), g);

        coords.append(coordinateOf(NAME(), point));
        sendCurrents.append(current);
        names.append(name);
        collected.append(station);
        if (jobs.size() >= batch)
            measure();
    }
    measure();
    if (began)
        db->commit();

    if (!read)
        return false;
    if (collected.isEmpty())
        return true;

    // A station may lack a gate that others have (a gate without samples is
    // dropped when curves are gated); values are matched by time, so only
    // the gate times every station has are kept.
    const CollectedStation& reference = collected.first();
    QVector<double> shared;
    QVector<QVector<int>> positions;   // per shared gate, its index in each station
    for (int g = 0; g < reference.times.size(); ++g) {
        const double t = reference.times.at(g);
        if (std::isnan(t) || reference.gateIndex.value(t, -1) != g)
            continue;   // NaN never matches; a repeated time is taken once
        QVector<int> at;
        at.reserve(collected.size());
        for (const CollectedStation& station : collected) {
            const int k = station.gateIndex.value(t, -1);
            if (k < 0)
                break;
            at.append(k);
        }
        if (at.size() != collected.size())
            continue;
        shared.append(t);
        positions.append(at);
    }
    if (shared.isEmpty())
        return true;

    const int gates = shared.size();
    const int count = collected.size();
    const bool inversions = statistics && measured && errors;
    if (inversions) {
        const bool morsaQV18 = statistics->morsa() && scheme == 0;
        for (CollectedStation& station : collected)
            GateStatisticsCache::measure(station.gates, station.times, station.response, station.raw, morsaQV18,
                                         &station.measured, &station.errors);
    }
    // One of the station's values per shared gate, laid out as asked.
    auto layOut = [&](auto valueOf) {
        QVector<QVector<double>> matrix;
        if (transpose) {
            matrix.resize(gates);
            for (int g = 0; g < gates; ++g) {
                QVector<double>& row = matrix[g];
                row.resize(count);
                for (int s = 0; s < count; ++s)
                    row[s] = valueOf(collected.at(s), positions.at(g).at(s));
            }
        } else {
            matrix.resize(count);
            for (int s = 0; s < count; ++s) {
                QVector<double>& row = matrix[s];
                row.resize(gates);
                for (int g = 0; g < gates; ++g)
                    row[g] = valueOf(collected.at(s), positions.at(g).at(s));
            }
        }
        return matrix;
    };

    *curves = layOut([&](const CollectedStation& s, int k) {
        return transpose ? std::fabs(s.response.at(k)) : s.response.at(k);
    });
    if (inversions) {
        *measured = layOut([](const CollectedStation& s, int k) { return s.measured.at(k); });
        *errors = layOut([](const CollectedStation& s, int k) { return s.errors.at(k); });
    }
    *times = shared;
    *stations = names;
    if (offTimes)
        *offTimes = offs;
    if (coordinates)
        *coordinates = coords;
    if (currents)
        *currents = sendCurrents;
    return true;
}
