#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

class QWidget;

// A failure that a command does not handle itself: a file that cannot be read
// or written, a number that does not convert, a failed print job. It reaches
// the application's general error report, which shows its message and lets the
// program go on.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The general error report: a message box with the stop icon, the application
// title as caption and the message, with a full stop added when it lacks one.
void ShowErrorReport(QWidget *parent, const QString &message);

// Runs a command so that no exception escapes into Qt's event loop: any error
// goes to the general error report and the command ends there.
void RunCommand(QWidget *parent, const std::function<void()> &command);

// The message with a full stop at its end.
QString WithFullStop(const QString &message);
