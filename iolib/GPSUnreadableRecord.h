#ifndef GPSUNREADABLERECORD_H
#define GPSUNREADABLERECORD_H

#include <QString>
#include <QStringList>

// A line of a GPS file that gives no record, as the reader met it. Only Qt
// containers, so that it crosses the library boundary like the records do.
struct GPSUnreadableRecord {
    enum Reason {
        TooFewFields,   // fewer than the five fields a record needs
        NotANumber,     // field is not a number as written ("5000O0.000", "4OO")
        NotFinite,      // field is NaN or infinite, or too large for a float
        DecimalComma    // the numbers are written with a decimal comma
    };

    Reason reason = TooFewFields;
    int lineNumber = 0;   // in the file, from 1; the header is line 1
    QString text;         // the line as written
    QStringList fields;   // its fields as the separators cut them
    int field = -1;       // 0 to 4: the first field that does not read; -1 when no single one
};

#endif
