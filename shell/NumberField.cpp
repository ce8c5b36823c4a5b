/*
 * Checks a number typed into a line edit against a rule before it is taken, and refuses anything
 * else. read parses the text, requires a finite result and applies the chosen rule. On refusal it
 * writes the value still in force back into the field, then shows a critical message naming the
 * label, the refused text, the condition and the kept value. refuseOrder does the same for a
 * low/high pair typed in the wrong order, and text formats every value that is written back.
 */
#include "shell/NumberField.h"

#include <QLineEdit>
#include <QLocale>

#include <cmath>
#include <limits>

#include "model/AxisRange.h"
#include "model/UserPrompt.h"

QString NumberField::text(double value)
{
    // Shortest precision gives the fewest digits that read back as the same double, so a value
    // written back and read again is unchanged.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void NumberField::refuse(const QString& text)
{
    UserPrompt::critical(QStringLiteral("参数设置"), text);
}

bool NumberField::read(QLineEdit* edit, const QString& label, Rule rule, double& value)
{
    if (!edit)
        return false;
    const QString typed = edit->text();
    bool ok = false;
    const double number = typed.toDouble(&ok);
    // need stays empty for AnyNumber, so its message adds no condition.
    QString need;
    // Infinite and NaN results are refused under every rule, AnyNumber included.
    ok = ok && std::isfinite(number);
    switch (rule) {
    case AnyNumber:
        break;
    case Positive:
        need = QStringLiteral("（须大于 0）");
        ok = ok && number > 0.0;
        break;
    case Negative:
        need = QStringLiteral("（须小于 0）");
        ok = ok && number < 0.0;
        break;
    case LogAxisLimit:
        // What a log axis can end on; a number not above 0 is told so plainly.
        need = ok && number <= 0.0
                   ? QStringLiteral("（须大于 0）")
                   : QStringLiteral("（须在 %1 至 %2 之间）")
                         .arg(QString::number(AxisRange::kLogLowest, 'g', 6),
                              QString::number(AxisRange::kLogHighest, 'g', 6));
        ok = ok && number >= AxisRange::kLogLowest && number <= AxisRange::kLogHighest;
        break;
    case NonZero:
        need = QStringLiteral("（须不为 0）");
        ok = ok && number != 0.0;
        break;
    case SingleFloat:
        need = QStringLiteral("（须在 ±%1 之内）").arg(QString::number(std::numeric_limits<float>::max(), 'g', 6));
        // For example, 1e39 is refused, since the largest float is about 3.4e38.
        ok = ok && std::fabs(number) <= std::numeric_limits<float>::max();
        break;
    }
    if (ok) {
        // value is written only here, so on refusal it still holds the value in force.
        value = number;
        return true;
    }
    // Back first: a focus change under the message must find the value in
    // force, not the refused text.
    edit->setText(text(value));
    refuse(QStringLiteral("%1 的值“%2”不是可用的数值%3，%1 仍为 %4。").arg(label, typed.trimmed(), need, text(value)));
    return false;
}

void NumberField::refuseOrder(QLineEdit* lowEdit, const QString& lowLabel, double low, double lowInForce,
                              QLineEdit* highEdit, const QString& highLabel, double high, double highInForce)
{
    // Both edits are dereferenced without a check, so callers pass non-null ones; as in read, the
    // fields are reset before the message.
    lowEdit->setText(text(lowInForce));
    highEdit->setText(text(highInForce));
    refuse(QStringLiteral("%1（%2）须小于 %3（%4），%1 仍为 %5，%3 仍为 %6。")
               .arg(lowLabel, text(low), highLabel, text(high), text(lowInForce), text(highInForce)));
}
