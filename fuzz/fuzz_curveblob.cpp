// Curve blobs from a project file, as a station and a sample unpack them,
// and as the gates are measured on a station's records.
#include "fuzz/FuzzInput.h"
#include "iolib/Drumvelt.h"
#include "store/CurveBlob.h"
#include "store/Data_Point.h"
#include "store/Data_Sample.h"
#include "store/GateStatisticsCache.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Any bit pattern, NaN and infinities included.
double anyDouble(FuzzedDataProvider& in)
{
    // Eight bytes taken as an integer and copied into the double reach every bit pattern; memcpy
    // keeps the reinterpretation within the aliasing rules.
    const uint64_t bits = in.ConsumeIntegral<uint64_t>();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArray blob(FuzzedDataProvider& in)
{
    // At most 4096 bytes; once the input runs out the provider returns shorter strings, down to
    // empty ones.
    const std::string bytes = in.ConsumeRandomLengthString(4096);
    return QByteArray(bytes.data(), int(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInput::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // The time window may be NaN, infinite or reversed, so every unpacker meets windows that
    // select nothing.
    const double tmin = anyDouble(in);
    const double tmax = anyDouble(in);
    const int deviceType = in.ConsumeIntegralInRange<int>(0, 1);
    const double offRate = anyDouble(in);

    // Blobs are drawn in turn, so the later ones get whatever bytes remain.
    QByteArray blobs[9];
    for (QByteArray& b : blobs)
        b = blob(in);

    // Whole values come back bit for bit.
    const QVector<double> values = CurveBlob::fromBlob(blobs[0]);
    // A blob decodes to whole 8-byte values and drops any trailing bytes; re-encoding must give
    // back exactly its first 8 × size bytes, else abort reports a crash.
    if (CurveBlob::toBlob(values) != blobs[0].left(values.size() * 8))
        std::abort();

    // The same blobs feed a point, a sample and the gate code, so one input reaches several
    // decoders.
    Data_Point point(nullptr);
    point.setDATA_RECV_QV18(blobs[0]);
    point.setDATA_TIMERECV_QV18(blobs[1]);
    point.setDATA_RECV_QV18RAW(blobs[2]);
    point.setDATA_RECV_LOG10(blobs[3]);
    point.setDATA_TIMERECV_LOG10(blobs[4]);
    point.setDATA_RECV_LOG10RAW(blobs[5]);
    point.setDATA_RECV_LOG20(blobs[6]);
    point.setDATA_TIMERECV_LOG20(blobs[7]);
    point.setDATA_RECV_LOG20RAW(blobs[8]);
    QVector<double> response, times, raw;
    point.unpackQV18(response, times, raw, tmin, tmax);
    point.unpackLOG10(response, times, raw, tmin, tmax);
    point.unpackLOG20(response, times, raw, tmin, tmax);
    point.unpackQV18Response(response, tmin, tmax);
    point.unpackLOG10Response(response, tmin, tmax);
    point.unpackLOG20Response(response, tmin, tmax);

    Data_Sample sample(nullptr);
    sample.setDeviceType(deviceType);
    sample.setDATA_RECV(blobs[0]);
    sample.setDATA_RECV_POS(blobs[1]);
    sample.setDATA_SEND(blobs[2]);
    sample.setDATA_SOFF(blobs[3]);
    sample.setSampleOffFs(offRate);
    sample.unpackRecv(response, times, true);
    sample.unpackRecv(response, times, false);
    sample.sendCurrent();
    sample.offTime();

    // Two records of a station, and one; the decoded values straight into
    // Drumvelt too, with any moving means.
    SampleRecord first = sample.record();
    // The second record differs from the first only in recv and recvPos, so the two may differ in
    // length.
    SampleRecord second = first;
    second.recv = blobs[4];
    second.recvPos = blobs[5];
    const Drumvelt instrument;
    GateStatisticsCache cache;
    // Every scheme runs, and only scheme 0 passes true to measure.
    for (int scheme = 0; scheme < 3; ++scheme) {
        const GateStatisticsCache::Gates gates = cache.compute(1, scheme, {first, second}, instrument);
        cache.compute(-1, scheme, {first}, instrument);
        QVector<double> values, errors;
        GateStatisticsCache::measure(gates, CurveBlob::fromBlob(blobs[1]), CurveBlob::fromBlob(blobs[0]),
                                     CurveBlob::fromBlob(blobs[2]), scheme == 0, &values, &errors);
    }
    QVector<int> half;
    // Non-finite values become -1 and the rest are cut below 1e6 in magnitude before the int cast;
    // negative half widths are then clamped to zero by gateStatistics, so -1234567.8 gives -234567
    // and then 0.
    for (double v : CurveBlob::fromBlob(blobs[6]))
        half.append(std::isfinite(v) ? int(std::fmod(v, 1e6)) : -1);
    Drumvelt drumvelt;
    QVector<double> gateTimes = CurveBlob::fromBlob(blobs[7]), means, errors;
    // The two records may differ in length from each other and from the times; gateStatistics uses
    // only the samples all of them share.
    drumvelt.QVLOG20GateStatistics(&gateTimes, {CurveBlob::fromBlob(blobs[8]), CurveBlob::fromBlob(blobs[3])}, half,
                                   &means, &errors);
    return 0;
}
