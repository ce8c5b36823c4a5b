/*
 * Puts the present inversion library and any reference builds loaded at run time behind one
 * virtual interface, so a benchmark runs identical cases through each. ReferenceInversion resolves
 * a build's constructor and entry points once, when it is loaded. Each engine call then makes a
 * fresh Object in inline storage, constructs it through the resolved constructor and forwards
 * calls through member function pointers. The template helpers set the survey, run the inversion
 * and read misfit and forward counts in the same way from InversionMethod and from Object.
 * benchEngines builds the list from the command line and drops references that fail to load.
 */
#ifndef HW_BENCH_BENCHREFERENCE_H
#define HW_BENCH_BENCHREFERENCE_H

// Another build's inversion library, loaded beside the present one so that
// a benchmark measures both in one run: give it the path of that build's
// libInversionMethod.so. The library is loaded with its own symbols first
// (RTLD_DEEPBIND), so that its calls stay inside it, and its calls are
// reached by their mangled names. Both builds share the layout of
// InversionMethod's members (the survey, the last misfit and forward
// count), which is all this reads of the object.

#include <QList>
#include <QString>
#include <QVector>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "iolib/GPSCoordinate.h"
#include "model/SharedTypes.h"
#include "platform/inversion/GateNoise.h"
#include "platform/inversion/InversionMethod.h"

// Owns the dlopen handle and the resolved entry points, and closes the handle once in its
// destructor, so it cannot be copied. Every Object made by create() keeps a pointer to it, so it
// must outlive those objects.
class ReferenceInversion
{
public:
    // One object of the reference build's InversionMethod.
    class Object
    {
    public:
        // Calls the build's function with the storage as its object; the arguments are passed by
        // value and by reference exactly as the bound signature takes them.
        void pointCompute(QVector<double> curve, QVector<double> times, double current, QVector<double>& values,
                          QVector<double>& depths, double reference, double constraint)
        {
            (self()->*m_lib->m_point)(curve, times, current, values, depths, reference, constraint);
        }
        // With standard errors, where the build takes them; else without.
        void pointCompute(QVector<double> curve, QVector<double> times, double current, QVector<double>& values,
                          QVector<double>& depths, double reference, double constraint,
                          const QVector<double>& errors)
        {
            // m_pointErrors is null when the build lacks the overload; the errors are then dropped
            // and the curve is inverted alone.
            if (m_lib->m_pointErrors)
                (self()->*m_lib->m_pointErrors)(curve, times, current, values, depths, reference, constraint, errors);
            else
                pointCompute(curve, times, current, values, depths, reference, constraint);
        }
        // Returns whatever the build's line inversion returns, with reference and third passed
        // through unchanged.
        QList<DataType_ThreeResultData> shapedProfile_LineCalc(QVector<QVector<double> > curves, QVector<double> times,
                                                               QVector<GPSCoordinate> coordinates, double reference,
                                                               double constraint, double third)
        {
            return (self()->*m_lib->m_line)(curves, times, coordinates, reference, constraint, third);
        }
        QList<DataType_ThreeResultData> shapedProfile_LineCalc(QVector<QVector<double> > curves, QVector<double> times,
                                                               QVector<GPSCoordinate> coordinates, double reference,
                                                               double constraint, double third,
                                                               const QVector<QVector<double> >& errors)
        {
            // Same fallback as the point call: without the overload, the errors are ignored.
            if (m_lib->m_lineErrors)
                return (self()->*m_lib->m_lineErrors)(curves, times, coordinates, reference, constraint, third, errors);
            return shapedProfile_LineCalc(curves, times, coordinates, reference, constraint, third);
        }
        // Must run before an inversion, because both the present build and the reference build
        // take their loop from the survey.
        void setSurvey(const InversionMethod::Survey& survey) { (self()->*m_lib->m_survey)(survey); }
        // Reads straight from the reference object's bytes through Layout, with no call into the
        // build.
        double lastMisfit() const { return layout()->lastMisfit; }
        int lastForwardCount() const { return layout()->lastForwards; }

    private:
        friend class ReferenceInversion;
        // Mirrors the leading members the reference object is read by. With 8-byte doubles,
        // lastMisfit sits at byte 24 and lastForwards at byte 32.
        struct Layout {
            double radius, turns, area;
            double lastMisfit;
            int lastForwards;
        };
        // Zeroes the storage so bytes the build's constructor leaves unset read as zero, then runs
        // that constructor in place. Only valid once the library is loaded, since m_construct is
        // otherwise null.
        explicit Object(const ReferenceInversion* lib)
            : m_lib(lib)
        {
            std::memset(m_storage, 0, sizeof m_storage);
            (self()->*m_lib->m_construct)();
        }
        // An empty class the member pointers are typed against, so a resolved function can be
        // called with the raw storage as its this.
        struct Opaque {
        };
        Opaque* self() { return reinterpret_cast<Opaque*>(m_storage); }
        const Layout* layout() const { return reinterpret_cast<const Layout*>(m_storage); }
        const ReferenceInversion* m_lib;
        // Holds the reference build's InversionMethod in place; that object must fit in 256 bytes.
        alignas(16) unsigned char m_storage[256];
    };

    // Empty path: not loaded.
    explicit ReferenceInversion(const QString& path)
    {
        // Leaves m_ok false, so isLoaded() reports false and benchEngines drops the engine.
        if (path.isEmpty())
            return;
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not in
        // the middle of a run. RTLD_LOCAL keeps the build's symbols out of the global scope, so
        // they do not stand in for the present library's.
        m_handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!m_handle) {
            std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(path), dlerror());
            return;
        }
        // The four calls every engine needs. && stops at the first missing one, which bind
        // reports, and any miss leaves the library unloaded.
        bool ok = bind(m_construct, "_ZN15InversionMethodC1Ev")
                  && bind(m_point, "_ZN15InversionMethod12pointComputeE7QVectorIdES1_dRS1_S2_dd")
                  && bind(m_line, "_ZN15InversionMethod22shapedProfile_LineCalcE7QVectorIS0_IdEES1_S0_I13GPSCoordinateEddd")
                  && bind(m_survey, "_ZN15InversionMethod9setSurveyERKNS_6SurveyE");
        // The calls with standard errors, in builds that have them.
        if (ok) {
            // Optional: a missing symbol leaves the pointer null, and Object's error-taking
            // overloads fall back.
            bindIfThere(m_pointErrors, "_ZN15InversionMethod12pointComputeE7QVectorIdES1_dRS1_S2_ddRKS1_");
            bindIfThere(m_lineErrors,
                        "_ZN15InversionMethod22shapedProfile_LineCalcE7QVectorIS0_IdEES1_S0_I13GPSCoordinateEdddRKS2_");
        }
        // The gate-noise estimator has stood in two places.
        if (ok) {
            // Both names are static functions, so they are bound as plain function pointers and
            // called without an object.
            m_gateErrors = reinterpret_cast<GateErrors>(dlsym(m_handle, "_ZN9GateNoise10gateErrorsERK7QVectorIdES3_d"));
            if (!m_gateErrors)
                m_gateErrors = reinterpret_cast<GateErrors>(
                    dlsym(m_handle, "_ZN16LayeredInversion10gateErrorsERK7QVectorIdES3_d"));
        }
        // Set only when all four required calls were found. The handle stays open even when they
        // were not, and the destructor closes it.
        m_ok = ok;
    }
    ~ReferenceInversion()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    ReferenceInversion(const ReferenceInversion&) = delete;
    ReferenceInversion& operator=(const ReferenceInversion&) = delete;

    // Must be true before create() or any engine call, since the bound pointers are null
    // otherwise.
    bool isLoaded() const { return m_ok; }
    // Each call constructs a new reference object, so no state carries from one inversion to the
    // next.
    Object create() const { return Object(this); }
    bool hasGateErrors() const { return m_gateErrors != nullptr; }
    // Only valid when hasGateErrors() is true; otherwise m_gateErrors is null.
    QVector<double> gateErrors(const QVector<double>& logTimes, const QVector<double>& logData, double floor) const
    {
        return m_gateErrors(logTimes, logData, floor);
    }

private:
    using Construct = void (Object::Opaque::*)();
    using Point = void (Object::Opaque::*)(QVector<double>, QVector<double>, double, QVector<double>&,
                                           QVector<double>&, double, double);
    using Line = QList<DataType_ThreeResultData> (Object::Opaque::*)(QVector<QVector<double> >, QVector<double>,
                                                                     QVector<GPSCoordinate>, double, double, double);
    using PointErrors = void (Object::Opaque::*)(QVector<double>, QVector<double>, double, QVector<double>&,
                                                 QVector<double>&, double, double, const QVector<double>&);
    using LineErrors = QList<DataType_ThreeResultData> (Object::Opaque::*)(
        QVector<QVector<double> >, QVector<double>, QVector<GPSCoordinate>, double, double, double,
        const QVector<QVector<double> >&);
    using Survey = void (Object::Opaque::*)(const InversionMethod::Survey&);
    using GateErrors = QVector<double> (*)(const QVector<double>&, const QVector<double>&, double);

    // A member function pointer to a non-virtual function is its address
    // and a zero adjustment of this.
    template <class Member>
    bool bind(Member& member, const char* name)
    {
        // Same as bindIfThere, but also names the missing symbol on stderr so a failed load can be
        // traced.
        if (!bindIfThere(member, name)) {
            std::fprintf(stderr, "reference library lacks %s\n", name);
            return false;
        }
        return true;
    }
    template <class Member>
    bool bindIfThere(Member& member, const char* name)
    {
        void* address = dlsym(m_handle, name);
        // A missing symbol leaves member untouched, so it keeps its null initial value.
        if (!address)
            return false;
        struct {
            void* address;
            long adjustment;
        } representation{address, 0};
        // Stops the build where member function pointers are not two words, since the copy below
        // assumes that shape.
        static_assert(sizeof(Member) == sizeof(representation), "member function pointers of two words");
        std::memcpy(&member, &representation, sizeof member);
        return true;
    }

    // Null when no path was given or dlopen failed.
    void* m_handle = nullptr;
    bool m_ok = false;
    Construct m_construct = nullptr;
    Point m_point = nullptr;
    Line m_line = nullptr;
    Survey m_survey = nullptr;
    PointErrors m_pointErrors = nullptr;
    LineErrors m_lineErrors = nullptr;
    GateErrors m_gateErrors = nullptr;
};

// The present library or a reference build behind one face, so that a
// benchmark runs the same cases through each.
class BenchEngine
{
public:
    virtual ~BenchEngine() = default;
    // Printed with a benchmark's results to tell the engines apart.
    virtual const char* name() const = 0;
    // One station; misfit and forwards as lastMisfit() and
    // lastForwardCount() give them.
    virtual void point(const InversionMethod::Survey& survey, const QVector<double>& curve,
                       const QVector<double>& times, double current, QVector<double>& values,
                       QVector<double>& depths, double constraint, double* misfit = nullptr,
                       int* forwards = nullptr) const = 0;
    // forwards, when given, receives the forward count of this line's inversion.
    virtual QList<DataType_ThreeResultData> line(const InversionMethod::Survey& survey,
                                                 const QVector<QVector<double> >& curves,
                                                 const QVector<double>& times,
                                                 const QVector<GPSCoordinate>& coordinates, double constraint,
                                                 int* forwards = nullptr) const = 0;
    // The gate errors read from a curve; empty when the build has no
    // estimator.
    virtual QVector<double> gateErrors(const QVector<double>& logTimes, const QVector<double>& logData) const = 0;
    // The same calls given each gate's standard error (a build without the
    // calls that take them inverts the curves alone).
    virtual void pointWithErrors(const InversionMethod::Survey& survey, const QVector<double>& curve,
                                 const QVector<double>& times, double current, const QVector<double>& errors,
                                 QVector<double>& values, QVector<double>& depths, double constraint,
                                 int* forwards = nullptr) const = 0;
    // Returns no forward count, unlike line().
    virtual QList<DataType_ThreeResultData> lineWithErrors(const InversionMethod::Survey& survey,
                                                           const QVector<QVector<double> >& curves,
                                                           const QVector<double>& times,
                                                           const QVector<QVector<double> >& errors,
                                                           const QVector<GPSCoordinate>& coordinates,
                                                           double constraint) const = 0;
};

// Like pointWith, with each gate's standard error passed in and no misfit read back; reference
// resistivity is 100 ohm-m.
template <class Inversion>
void pointWithErrorsBy(Inversion& inv, const InversionMethod::Survey& survey, const QVector<double>& curve,
                       const QVector<double>& times, double current, const QVector<double>& errors,
                       QVector<double>& values, QVector<double>& depths, double constraint, int* forwards)
{
    inv.setSurvey(survey);
    inv.pointCompute(curve, times, current, values, depths, 100.0, constraint, errors);
    if (forwards)
        *forwards = inv.lastForwardCount();
}

// Passes 100 both as the reference resistivity and as the line call's last argument, as lineWith
// does, so runs with and without errors differ only in the errors.
template <class Inversion>
QList<DataType_ThreeResultData> lineWithErrorsBy(Inversion& inv, const InversionMethod::Survey& survey,
                                                 const QVector<QVector<double> >& curves,
                                                 const QVector<double>& times,
                                                 const QVector<QVector<double> >& errors,
                                                 const QVector<GPSCoordinate>& coordinates, double constraint)
{
    inv.setSurvey(survey);
    return inv.shapedProfile_LineCalc(curves, times, coordinates, 100.0, constraint, 100.0, errors);
}

// One station's point inversion and one line's by either build's object,
// at the reference resistivity of 100 ohm-m.
template <class Inversion>
void pointWith(Inversion& inv, const InversionMethod::Survey& survey, const QVector<double>& curve,
               const QVector<double>& times, double current, QVector<double>& values, QVector<double>& depths,
               double constraint, double* misfit, int* forwards)
{
    // The survey goes in first because the inversion reads it during pointCompute; misfit and
    // forwards are read back only after the call.
    inv.setSurvey(survey);
    inv.pointCompute(curve, times, current, values, depths, 100.0, constraint);
    if (misfit)
        *misfit = inv.lastMisfit();
    if (forwards)
        *forwards = inv.lastForwardCount();
}

template <class Inversion>
QList<DataType_ThreeResultData> lineWith(Inversion& inv, const InversionMethod::Survey& survey,
                                         const QVector<QVector<double> >& curves, const QVector<double>& times,
                                         const QVector<GPSCoordinate>& coordinates, double constraint, int* forwards)
{
    // The forward count is read after the whole line, so it covers the whole line's inversion.
    inv.setSurvey(survey);
    const QList<DataType_ThreeResultData> r = inv.shapedProfile_LineCalc(curves, times, coordinates, 100.0,
                                                                         constraint, 100.0);
    if (forwards)
        *forwards = inv.lastForwardCount();
    return r;
}

// Runs the library this benchmark is linked with. Every call constructs its own InversionMethod,
// so the misfit and forward counts it reports belong to that call alone.
class PresentEngine : public BenchEngine
{
public:
    const char* name() const override { return "present"; }
    void point(const InversionMethod::Survey& survey, const QVector<double>& curve, const QVector<double>& times,
               double current, QVector<double>& values, QVector<double>& depths, double constraint, double* misfit,
               int* forwards) const override
    {
        InversionMethod inv;
        pointWith(inv, survey, curve, times, current, values, depths, constraint, misfit, forwards);
    }
    QList<DataType_ThreeResultData> line(const InversionMethod::Survey& survey, const QVector<QVector<double> >& curves,
                                         const QVector<double>& times, const QVector<GPSCoordinate>& coordinates,
                                         double constraint, int* forwards) const override
    {
        InversionMethod inv;
        return lineWith(inv, survey, curves, times, coordinates, constraint, forwards);
    }
    QVector<double> gateErrors(const QVector<double>& logTimes, const QVector<double>& logData) const override
    {
        // Uses the library's own error floor, while the reference engine passes a fixed 0.03.
        return GateNoise::gateErrors(logTimes, logData, GateNoise::kErrorFloor);
    }
    void pointWithErrors(const InversionMethod::Survey& survey, const QVector<double>& curve,
                         const QVector<double>& times, double current, const QVector<double>& errors,
                         QVector<double>& values, QVector<double>& depths, double constraint,
                         int* forwards) const override
    {
        InversionMethod inv;
        pointWithErrorsBy(inv, survey, curve, times, current, errors, values, depths, constraint, forwards);
    }
    QList<DataType_ThreeResultData> lineWithErrors(const InversionMethod::Survey& survey,
                                                   const QVector<QVector<double> >& curves,
                                                   const QVector<double>& times,
                                                   const QVector<QVector<double> >& errors,
                                                   const QVector<GPSCoordinate>& coordinates,
                                                   double constraint) const override
    {
        InversionMethod inv;
        return lineWithErrorsBy(inv, survey, curves, times, errors, coordinates, constraint);
    }
};

// Runs one loaded reference build under the name given on the command line. m_lib is declared
// after m_name and lives as long as the engine, which keeps the library open while its objects are
// in use.
class ReferenceEngine : public BenchEngine
{
public:
    ReferenceEngine(const std::string& name, const QString& path)
        : m_name(name)
        , m_lib(path)
    {
    }
    bool isLoaded() const { return m_lib.isLoaded(); }
    const char* name() const override { return m_name.c_str(); }
    void point(const InversionMethod::Survey& survey, const QVector<double>& curve, const QVector<double>& times,
               double current, QVector<double>& values, QVector<double>& depths, double constraint, double* misfit,
               int* forwards) const override
    {
        // A fresh reference object for each station, matching the present engine's fresh
        // InversionMethod.
        ReferenceInversion::Object inv = m_lib.create();
        pointWith(inv, survey, curve, times, current, values, depths, constraint, misfit, forwards);
    }
    QList<DataType_ThreeResultData> line(const InversionMethod::Survey& survey, const QVector<QVector<double> >& curves,
                                         const QVector<double>& times, const QVector<GPSCoordinate>& coordinates,
                                         double constraint, int* forwards) const override
    {
        ReferenceInversion::Object inv = m_lib.create();
        return lineWith(inv, survey, curves, times, coordinates, constraint, forwards);
    }
    QVector<double> gateErrors(const QVector<double>& logTimes, const QVector<double>& logData) const override
    {
        // Returns an empty vector when the build has neither estimator symbol, which callers take
        // as no estimate.
        return m_lib.hasGateErrors() ? m_lib.gateErrors(logTimes, logData, 0.03) : QVector<double>();
    }
    void pointWithErrors(const InversionMethod::Survey& survey, const QVector<double>& curve,
                         const QVector<double>& times, double current, const QVector<double>& errors,
                         QVector<double>& values, QVector<double>& depths, double constraint,
                         int* forwards) const override
    {
        // Falls back to an inversion without errors when the build lacks that overload.
        ReferenceInversion::Object inv = m_lib.create();
        pointWithErrorsBy(inv, survey, curve, times, current, errors, values, depths, constraint, forwards);
    }
    QList<DataType_ThreeResultData> lineWithErrors(const InversionMethod::Survey& survey,
                                                   const QVector<QVector<double> >& curves,
                                                   const QVector<double>& times,
                                                   const QVector<QVector<double> >& errors,
                                                   const QVector<GPSCoordinate>& coordinates,
                                                   double constraint) const override
    {
        ReferenceInversion::Object inv = m_lib.create();
        return lineWithErrorsBy(inv, survey, curves, times, errors, coordinates, constraint);
    }

private:
    std::string m_name;
    ReferenceInversion m_lib;
};

// The engines a benchmark runs: the present library, then each reference
// build named on the command line as name=path/libInversionMethod.so.
inline std::vector<std::unique_ptr<BenchEngine> > benchEngines(int argc, char** argv)
{
    // The present engine always comes first, so index 0 is the library under test.
    std::vector<std::unique_ptr<BenchEngine> > engines;
    engines.push_back(std::make_unique<PresentEngine>());
    for (int i = 1; i < argc; ++i) {
        // Splits at the first '=', so the name cannot contain '=' but the path can.
        const char* eq = std::strchr(argv[i], '=');
        // An argument without '=' is reported and skipped; the remaining arguments are still read.
        if (!eq) {
            std::fprintf(stderr, "reference libraries are given as name=path, not %s\n", argv[i]);
            continue;
        }
        // For "old=build/libInversionMethod.so" the name is "old" and the path is
        // "build/libInversionMethod.so", decoded from the local 8-bit encoding.
        auto e = std::make_unique<ReferenceEngine>(std::string(argv[i], size_t(eq - argv[i])), QString::fromLocal8Bit(eq + 1));
        // A build that fails to load has already printed why and is left out, so the returned list
        // may hold the present engine alone.
        if (e->isLoaded())
            engines.push_back(std::move(e));
    }
    return engines;
}

#endif // HW_BENCH_BENCHREFERENCE_H
