#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

// Every modal interaction of the program goes through this one interface, so
// the windows can be driven by tests without nested event loops. The real
// implementation shows the Qt dialogs themselves; a test installs a scripted
// fake that answers from a queue and records every call.
class UiServices
{
public:
    // YesNo defaults to No: its questions are the ones where Yes loses something.
    enum Buttons { Ok, YesNoCancel, YesNo };
    enum Icon { NoIcon, Stop };
    // The answers a message box gives back, numbered as callers store them.
    enum Answer { AnswerOk = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

    struct FileDialogRequest
    {
        QString title;         // empty: the dialog's own title
        QStringList filters;   // display texts, in order
        int filterIndex = 0;   // preselected, from 0
        QString defaultSuffix; // added to a typed name without one
        QString initialFolder; // empty: the platform's choice
        QString fileName;      // proposed name; a folder in it wins over initialFolder
    };

    virtual ~UiServices() = default;

    virtual int messageBox(QWidget *parent, const QString &text, const QString &caption,
                           Buttons buttons, Icon icon) = 0;
    // A question one of whose answers throws text away (reloading a file over
    // the changes made here, deleting recovered text, closing without
    // saving). Typing never answers it: it waits until the user has stopped
    // typing (TypingPauseMs after the last key, or at once when the user
    // reaches for a command or the mouse instead, which it then swallows),
    // its buttons take no plain letter (only with Alt), and `safe` is the default, what Enter
    // gives. Its text, caption and buttons are those of messageBox, without
    // an icon.
    virtual int askBeforeDiscarding(QWidget *parent, const QString &text, const QString &caption,
                                    Buttons buttons, Answer safe) = 0;
    // Both return the chosen path, or an empty string when cancelled.
    virtual QString getOpenFileName(QWidget *parent, const FileDialogRequest &request) = 0;
    virtual QString getSaveFileName(QWidget *parent, const FileDialogRequest &request) = 0;
    // Both return false when cancelled, leaving the value as it was.
    virtual bool chooseFont(QWidget *parent, QFont &font) = 0;
    virtual bool chooseColor(QWidget *parent, QColor &color) = 0;
};

// How long after the last typed key the user counts as having stopped typing.
constexpr int TypingPauseMs = 1000;
// How long until the user counts as having stopped typing: 0 when no key was
// typed in the program within the last TypingPauseMs. Keys that give
// commands (with Ctrl, Alt or Meta) are not typing.
int msUntilTypingPause();

// The process-wide services; the application installs the real ones, a test
// its fake. The caller keeps ownership.
// The font as the font dialog is to start from (named after the family's own
// style that matches it), and the font the program keeps of the dialog's
// choice (family, size, bold and italic).
QFont fontForFontDialog(const QFont &font);
QFont fontFromFontDialog(const QFont &chosen);

UiServices &uiServices();
void setUiServices(UiServices *services);
