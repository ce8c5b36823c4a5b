// harnwick-projectgen: writes a synthetic survey project from a known earth
// model (see ProjectGenerator.h for what the records hold).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>

#include "tools/projectgen/ProjectGenerator.h"

namespace {

// The option's value, when given, read by parse (QString::toInt and the
// like); false with a message naming what it needs otherwise.
template <typename T, typename Parse>
bool readValue(const QCommandLineParser& parser, const QString& name, T& target, QString& error, const char* needs,
               Parse parse)
{
    // An option the user did not give leaves target at its Options default, so each reader only
    // ever overwrites a field with a value that parsed.
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const T v = parse(parser.value(name), &ok);
    if (!ok) {
        // For example --lines x gives: --lines needs a whole number, not "x".
        error = QStringLiteral("--%1 needs %2, not \"%3\"").arg(name, QLatin1String(needs), parser.value(name));
        return false;
    }
    target = v;
    return true;
}

bool readInt(const QCommandLineParser& parser, const QString& name, int& target, QString& error)
{
    return readValue(parser, name, target, error, "a whole number",
                     [](const QString& s, bool* ok) { return s.toInt(ok); });
}

bool readDouble(const QCommandLineParser& parser, const QString& name, double& target, QString& error)
{
    return readValue(parser, name, target, error, "a number",
                     [](const QString& s, bool* ok) { return s.toDouble(ok); });
}

bool readSeed(const QCommandLineParser& parser, const QString& name, quint32& target, QString& error)
{
    // toUInt covers the whole quint32 range; a negative number or one above 4294967295 fails and
    // gives this message.
    return readValue(parser, name, target, error, "a whole number from 0 to 4294967295",
                     [](const QString& s, bool* ok) { return s.toUInt(ok); });
}

// A comma-separated list of numbers.
bool readList(const QCommandLineParser& parser, const QString& name, QVector<double>& target, QString& error)
{
    if (!parser.isSet(name))
        return true;
    QVector<double> values;
    // Empty parts are kept, so "10,,20" or a trailing comma fails on the empty part instead of
    // being skipped.
    const QStringList parts = parser.value(name).split(QLatin1Char(','));
    for (const QString& part : parts) {
        bool ok = false;
        const double v = part.trimmed().toDouble(&ok);
        if (!ok) {
            error = QStringLiteral("--%1 needs numbers separated by commas, not \"%2\"").arg(name, parser.value(name));
            return false;
        }
        values.append(v);
    }
    // The list replaces target only after every part parsed; a bad list leaves the default
    // untouched.
    target = values;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The store's developer trace is not for the user of this tool.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QCoreApplication::setApplicationName(QStringLiteral("harnwick-projectgen"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes a synthetic TEM survey project (lines, stations, samples) made from a layered\n"
        "earth model (a half-space by default) with a conductive zone. The instrument family\n"
        "follows the file's suffix."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Project to write (.QELVA or .MORSA)."));
    const QList<QCommandLineOption> options = {
        {QStringLiteral("lines"), QStringLiteral("Number of lines (3)."), QStringLiteral("n")},
        {QStringLiteral("stations"), QStringLiteral("Stations per line (21)."), QStringLiteral("n")},
        {QStringLiteral("samples"), QStringLiteral("Samples per station (3)."), QStringLiteral("n")},
        {QStringLiteral("length"), QStringLiteral("Values per sample, 10 us apart (2000)."), QStringLiteral("n")},
        {QStringLiteral("first-line"), QStringLiteral("First line number (100)."), QStringLiteral("number")},
        {QStringLiteral("line-step"), QStringLiteral("Line number step (10)."), QStringLiteral("number")},
        {QStringLiteral("line-spacing"), QStringLiteral("Distance between lines in m (100)."), QStringLiteral("m")},
        {QStringLiteral("first-station"), QStringLiteral("First station number (0)."), QStringLiteral("number")},
        {QStringLiteral("spacing"), QStringLiteral("Station spacing, the station number step, in m (20)."), QStringLiteral("m")},
        {QStringLiteral("background"), QStringLiteral("Background resistivity in ohm-m (100); a comma-separated list, top "
                                                      "first, gives a layered background."), QStringLiteral("ohm-m[,ohm-m...]")},
        {QStringLiteral("thickness"), QStringLiteral("Thicknesses in m of the background layers but the last, top first."),
         QStringLiteral("m[,m...]")},
        {QStringLiteral("zone"), QStringLiteral("Resistivity of the conductive zone in ohm-m (10)."), QStringLiteral("ohm-m")},
        {QStringLiteral("zone-from"), QStringLiteral("First station number of the zone (a third along each line)."), QStringLiteral("number")},
        {QStringLiteral("zone-to"), QStringLiteral("Last station number of the zone (two thirds along each line)."), QStringLiteral("number")},
        {QStringLiteral("zone-first-line"), QStringLiteral("First line number under which the zone lies (all lines)."), QStringLiteral("number")},
        {QStringLiteral("zone-last-line"), QStringLiteral("Last line number under which the zone lies (all lines)."), QStringLiteral("number")},
        {QStringLiteral("zone-top"), QStringLiteral("Depth in m of the zone's top (0)."), QStringLiteral("m")},
        {QStringLiteral("zone-bottom"), QStringLiteral("Depth in m of the zone's bottom (the whole column)."), QStringLiteral("m")},
        {QStringLiteral("current"), QStringLiteral("Transmitter current in A (10)."), QStringLiteral("A")},
        {QStringLiteral("noise"), QStringLiteral("Relative Gaussian noise on every raw receiver value, e.g. 0.02 (0)."),
         QStringLiteral("fraction")},
        {QStringLiteral("noise-floor"), QStringLiteral("Gaussian noise of a constant level on every raw receiver value, in "
                                                       "the record's units (volts times the gain 11) (0)."),
         QStringLiteral("level")},
        {QStringLiteral("noise-seed"), QStringLiteral("Seed of the noise draws (1)."), QStringLiteral("n")},
        {QStringLiteral("no-coordinates"), QStringLiteral("Leave the stations without coordinates.")},
        {QStringLiteral("force"), QStringLiteral("Replace an existing file.")},
    };
    parser.addOptions(options);
    // process prints the help or an error for an unknown option and ends the program itself, so
    // past this line every option given is a known one.
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    // Usage and option errors exit with 2; failing to remove or write the file exits with 1.
    if (files.size() != 1) {
        err << "harnwick-projectgen: give exactly one project file, e.g. harnwick-projectgen demo.QELVA\n";
        return 2;
    }
    const QString path = files.first();

    ProjectGenerator::Options o;
    // The suffix is taken as typed, case and all: demo.qelva gives "qelva", which the family check
    // below rejects.
    o.family = QFileInfo(path).suffix();
    QString error;
    // The && chain stops at the first option that fails, so error holds that option's message and
    // later options are not read.
    const bool parsed = readInt(parser, QStringLiteral("lines"), o.lines, error)
        && readInt(parser, QStringLiteral("stations"), o.stationsPerLine, error)
        && readInt(parser, QStringLiteral("samples"), o.samplesPerStation, error)
        && readInt(parser, QStringLiteral("length"), o.sampleLength, error)
        && readDouble(parser, QStringLiteral("first-line"), o.firstLine, error)
        && readDouble(parser, QStringLiteral("line-step"), o.lineStep, error)
        && readDouble(parser, QStringLiteral("line-spacing"), o.lineSpacing, error)
        && readDouble(parser, QStringLiteral("first-station"), o.firstStation, error)
        && readDouble(parser, QStringLiteral("spacing"), o.stationSpacing, error)
        && readList(parser, QStringLiteral("background"), o.backgroundLayers, error)
        && readList(parser, QStringLiteral("thickness"), o.backgroundThicknesses, error)
        && readDouble(parser, QStringLiteral("zone"), o.zoneResistivity, error)
        && readDouble(parser, QStringLiteral("zone-from"), o.zoneFrom, error)
        && readDouble(parser, QStringLiteral("zone-to"), o.zoneTo, error)
        && readDouble(parser, QStringLiteral("zone-first-line"), o.zoneFirstLine, error)
        && readDouble(parser, QStringLiteral("zone-last-line"), o.zoneLastLine, error)
        && readDouble(parser, QStringLiteral("zone-top"), o.zoneTop, error)
        && readDouble(parser, QStringLiteral("zone-bottom"), o.zoneBottom, error)
        && readDouble(parser, QStringLiteral("current"), o.current, error)
        && readDouble(parser, QStringLiteral("noise"), o.relativeNoise, error)
        && readDouble(parser, QStringLiteral("noise-floor"), o.noiseFloor, error)
        && readSeed(parser, QStringLiteral("noise-seed"), o.noiseSeed, error);
    if (!parsed) {
        err << "harnwick-projectgen: " << error << "\n";
        return 2;
    }
    o.coordinates = !parser.isSet(QStringLiteral("no-coordinates"));
    // One background value is the half-space; several are layers.
    if (o.backgroundLayers.size() == 1 && o.backgroundThicknesses.isEmpty()) {
        // For example --background 50 gives a half-space of 50 ohm-m and an empty layer list.
        o.backgroundResistivity = o.backgroundLayers.first();
        o.backgroundLayers.clear();
    } else if (!o.backgroundLayers.isEmpty()) {
        // With layers, backgroundResistivity mirrors the top one: --background 30,300 --thickness
        // 40 sets it to 30. A single value given with thicknesses is passed on as a one-entry
        // layer list.
        o.backgroundResistivity = o.backgroundLayers.first();
    }

    // Any other suffix stops here with the usage code 2, before a generator is built.
    if (o.family != QLatin1String("QELVA") && o.family != QLatin1String("MORSA")) {
        err << "harnwick-projectgen: the file must end in .QELVA or .MORSA: " << path << "\n";
        return 2;
    }
    const ProjectGenerator generator(o);
    // Options are checked before anything on disk is touched, so invalid options never remove an
    // existing file even under --force.
    if (!generator.validate(&error)) {
        err << "harnwick-projectgen: " << error << "\n";
        return 2;
    }
    // write refuses an existing file, so --force has to remove it first; without --force the tool
    // stops with 1.
    if (QFileInfo::exists(path)) {
        if (!parser.isSet(QStringLiteral("force"))) {
            err << "harnwick-projectgen: " << path << " exists already (--force replaces it)\n";
            return 1;
        }
        if (!QFile::remove(path)) {
            err << "harnwick-projectgen: cannot remove " << path << "\n";
            return 1;
        }
    }
    if (!generator.write(path, &error)) {
        err << "harnwick-projectgen: " << error << "\n";
        return 1;
    }
    // The absolute path goes to stdout; the summary's turn-off time and base frequency are the
    // generator's values derived from the options.
    out << QFileInfo(path).absoluteFilePath() << "\n";
    out << "  " << o.lines << " lines x " << o.stationsPerLine << " stations x " << o.samplesPerStation
        << " samples of " << o.sampleLength << " values; turn-off at " << generator.turnOffTime()
        << " us; base frequency " << generator.sendFrequency() << " Hz\n";
    // The noise line appears only when noisy() holds; the relative noise prints as a percentage,
    // e.g. 0.02 prints 2 %.
    if (generator.noisy()) {
        out << "  noise: " << 100.0 * o.relativeNoise << " % relative, floor " << o.noiseFloor << ", seed "
            << o.noiseSeed << "\n";
    }
    return 0;
}
