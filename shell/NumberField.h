#ifndef HW_SHELL_NUMBERFIELD_H
#define HW_SHELL_NUMBERFIELD_H

#include <QString>

class QLineEdit;

// Reads a typed number that something goes on to use. Text that is no
// number (or one the use cannot take) is refused with a message naming the
// field, and the field shows again the value still in force.
class NumberField
{
public:
    // LogAxisLimit: an end of a log axis (1e-307 up to the largest double);
    // SingleFloat: a number kept in single precision; NonZero: a factor.
    enum Rule { AnyNumber, Positive, Negative, LogAxisLimit, SingleFloat, NonZero };

    // True with value set to the typed number; false, value unchanged, when
    // refused.
    static bool read(QLineEdit* edit, const QString& label, Rule rule, double& value);
    // How a value in force is written back into its field.
    static QString text(double value);
    // Shows a refusal of typed values.
    static void refuse(const QString& text);
    // Refuses a range typed upside down; both fields show again the values
    // in force.
    static void refuseOrder(QLineEdit* lowEdit, const QString& lowLabel, double low, double lowInForce,
                            QLineEdit* highEdit, const QString& highLabel, double high, double highInForce);
};

#endif // HW_SHELL_NUMBERFIELD_H
