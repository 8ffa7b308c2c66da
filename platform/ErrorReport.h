#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

class QWidget;

// A failure that a command does not handle itself: a file that cannot be read
// or written, a number that does not convert, a failed print job. It reaches
// the application's general error report, which shows its message and lets the
// program go on.
//
// A failure of the system (a file that cannot be opened or written) also
// carries what was being done, to which path, and the system's own reason.
// The user sees the message alone, in the words the program always used; the
// whole story goes to standard error when the error is reported, where the
// desktop's journal keeps it.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message);
    AppError(const QString &message, const QString &operation, const QString &path,
             const QString &reason);
    QString message() const { return QString::fromUtf8(what()); }
    // "save", "open", ...; empty when the error is not the system's.
    const QString &operation() const { return m_operation; }
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_operation;
    QString m_path;
    QString m_reason;
};

// Writes the error's operation, path and reason to standard error, as one
// line: "Vellumnote v2.2: cannot save /a/b.txt: No space left on device". An
// error without them writes nothing.
void logErrorDetail(const std::exception &error);

// The general error report: a message box with the stop icon, the application
// title as caption and the message, with a full stop added when it lacks one.
void showErrorReport(QWidget *parent, const QString &message);

// Runs a command so that no exception escapes into Qt's event loop: any error
// goes to the general error report (its detail to standard error first) and
// the command ends there.
void runCommand(QWidget *parent, const std::function<void()> &command);

// The message with a full stop at its end.
QString withFullStop(const QString &message);
