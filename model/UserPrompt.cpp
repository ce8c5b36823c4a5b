/*
 * Sends every modal question through answerers that can be replaced, each held in a function-local
 * static. When an answerer is installed, the call returns its answer without opening any window;
 * otherwise the Qt box or dialog runs under the ordinary pointer. Titled messages go to the titled
 * answerer first, then to the plain one with the text only. Save names pass through
 * withFilterSuffix both on the dialog path and on the save-answerer path, while the general file
 * answerer's answer is returned as it stands. Installing an empty function restores the modal
 * path, because each call tests its answerer for emptiness.
 */
#include "model/UserPrompt.h"

#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include <utility>

namespace {

// A question is answered with the ordinary pointer, whatever work waits
// behind it under the wait cursor.
class PointerWhileAsking
{
public:
    // An arrow is pushed only when an override cursor, such as the wait cursor, is already active.
    // The destructor pops just that arrow, and the cursor beneath it returns; with no override
    // active, nothing is pushed or popped.
    PointerWhileAsking()
        : m_pushed(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_pushed)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~PointerWhileAsking()
    {
        if (m_pushed)
            QGuiApplication::restoreOverrideCursor();
    }
    PointerWhileAsking(const PointerWhileAsking&) = delete;
    PointerWhileAsking& operator=(const PointerWhileAsking&) = delete;

private:
    bool m_pushed;
};

} // namespace

// Function-local statics: each answerer starts empty and is shared by every call.
UserPrompt::MessageAnswerer& UserPrompt::messageAnswerer()
{
    static MessageAnswerer answerer;
    return answerer;
}

UserPrompt::DialogAnswerer& UserPrompt::dialogAnswerer()
{
    static DialogAnswerer answerer;
    return answerer;
}

UserPrompt::TitledMessageAnswerer& UserPrompt::titledMessageAnswerer()
{
    static TitledMessageAnswerer answerer;
    return answerer;
}

void UserPrompt::information(const QString& title, const QString& text)
{
    // The titled answerer goes first; the plain answerer gets only the text and loses the title.
    if (titledMessageAnswerer()) {
        titledMessageAnswerer()(title, text);
        return;
    }
    if (messageAnswerer()) {
        messageAnswerer()(text);
        return;
    }
    const PointerWhileAsking pointer;
    QMessageBox::information(nullptr, title, text, QMessageBox::Yes, QMessageBox::NoButton);
}

// Returns true when an answerer took the message, so the caller opens no box.
static bool answerTitled(const UserPrompt::TitledMessageAnswerer& titled,
                         const UserPrompt::MessageAnswerer& plain,
                         const QString& title, const QString& text)
{
    if (titled) {
        titled(title, text);
        return true;
    }
    if (plain) {
        plain(text);
        return true;
    }
    return false;
}

void UserPrompt::informationOk(const QString& title, const QString& text)
{
    if (answerTitled(titledMessageAnswerer(), messageAnswerer(), title, text))
        return;
    const PointerWhileAsking pointer;
    QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

void UserPrompt::critical(const QString& title, const QString& text)
{
    if (answerTitled(titledMessageAnswerer(), messageAnswerer(), title, text))
        return;
    const PointerWhileAsking pointer;
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

void UserPrompt::information(const QString& text)
{
    // The untitled box consults only the plain answerer, never the titled one.
    if (messageAnswerer()) {
        messageAnswerer()(text);
        return;
    }
    const PointerWhileAsking pointer;
    QMessageBox box;
    box.setText(text);
    box.exec();
}

int UserPrompt::exec(QDialog* dialog)
{
    // A null dialog is rejected without reaching the answerer.
    if (!dialog)
        return QDialog::Rejected;
    if (dialogAnswerer())
        return dialogAnswerer()(dialog);
    const PointerWhileAsking pointer;
    return dialog->exec();
}

void UserPrompt::setMessageAnswerer(MessageAnswerer answerer)
{
    messageAnswerer() = std::move(answerer);
}

void UserPrompt::setDialogAnswerer(DialogAnswerer answerer)
{
    dialogAnswerer() = std::move(answerer);
}

void UserPrompt::setTitledMessageAnswerer(TitledMessageAnswerer answerer)
{
    titledMessageAnswerer() = std::move(answerer);
}

UserPrompt::FileAnswerer& UserPrompt::fileAnswerer()
{
    static FileAnswerer answerer;
    return answerer;
}

QString UserPrompt::getOpenFileName(QWidget* parent, const QString& caption,
                                    const QString& dir, const QString& filter)
{
    if (fileAnswerer())
        return fileAnswerer()(OpenFile, caption, dir, filter);
    const PointerWhileAsking pointer;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString UserPrompt::getSaveFileName(QWidget* parent, const QString& caption,
                                    const QString& dir, const QString& filter, const QStringList& alsoKept)
{
    QString selected;
    QString name;
    // The save answerer takes precedence over the file answerer, and its chosen filter drives the
    // suffix as the dialog's does.
    if (saveFileAnswerer()) {
        name = saveFileAnswerer()(caption, dir, filter, &selected);
    } else if (fileAnswerer()) {
        // The file answerer's name skips withFilterSuffix.
        return fileAnswerer()(SaveFile, caption, dir, filter);
    } else {
        const PointerWhileAsking pointer;
        name = QFileDialog::getSaveFileName(parent, caption, dir, filter, &selected);
    }
    return withFilterSuffix(name, filter, selected, alsoKept);
}

UserPrompt::SaveFileAnswerer& UserPrompt::saveFileAnswerer()
{
    static SaveFileAnswerer answerer;
    return answerer;
}

void UserPrompt::setSaveFileAnswerer(SaveFileAnswerer answerer)
{
    saveFileAnswerer() = std::move(answerer);
}

// The suffixes of one filter's patterns: ".1d.dat" of "*.1d.dat"; patterns
// without a fixed suffix ("*") give none.
static QStringList filterSuffixes(const QString& filter)
{
    // For "Data (*.1d.dat *.txt)", the text between the last parentheses gives ".1d.dat" and
    // ".txt". A filter without parentheses is split whole. "*." alone, "*", and patterns with
    // wildcards after the dot give nothing.
    const int open = filter.lastIndexOf(QLatin1Char('('));
    const int close = filter.lastIndexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    QStringList suffixes;
    for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString suffix = pattern.mid(1);
        if (pattern.startsWith(QLatin1String("*.")) && suffix.size() > 1 && !suffix.contains(QLatin1Char('*'))
            && !suffix.contains(QLatin1Char('?')))
            suffixes << suffix;
    }
    return suffixes;
}

QString UserPrompt::withFilterSuffix(const QString& name, const QString& filters, const QString& selectedFilter,
                                     const QStringList& alsoKept)
{
    if (name.isEmpty())
        return name;
    // With filters "1D (*.1d.dat);;All (*)" and no selection, "model" becomes "model.1d.dat",
    // while "model.1d.dat" stays unchanged. The comparison is case-sensitive, so "M.1D.DAT" still
    // gets ".1d.dat" added.
    const QStringList all = filters.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    QStringList kept = alsoKept;
    for (const QString& filter : all)
        kept += filterSuffixes(filter);
    for (const QString& suffix : qAsConst(kept)) {
        if (name.endsWith(suffix))
            return name;
    }
    const QStringList chosen = filterSuffixes(selectedFilter.isEmpty() ? all.value(0) : selectedFilter);
    // A selected filter with no fixed suffix, such as "All (*)", leaves the name as typed.
    return chosen.isEmpty() ? name : name + chosen.first();
}

QString UserPrompt::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    if (fileAnswerer())
        return fileAnswerer()(ExistingDirectory, caption, dir, QString());
    const PointerWhileAsking pointer;
    // Only folders are listed.
    return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
}

void UserPrompt::setFileAnswerer(FileAnswerer answerer)
{
    fileAnswerer() = std::move(answerer);
}
