/*
 * Stands in for the program's UI services while it lives, so that modal questions take scripted
 * answers instead of opening windows. Each request is recorded first and then answered from the
 * front of its queue; an empty queue adds a line to unexpected and gives the cancelling result.
 * Since each fake puts back the services it found, nested ones must go in reverse order of
 * creation.
 */
#include "FakeUiServices.h"

namespace vntest {

FakeUiServices::FakeUiServices() : m_previous(&uiServices())
{
    setUiServices(this);
}

FakeUiServices::~FakeUiServices()
{
    setUiServices(m_previous);
}

int FakeUiServices::messageBox(QWidget *, const QString &text, const QString &caption,
                               Buttons buttons, Icon icon)
{
    messages.append({text, caption, buttons, icon});
    // A box with only an OK button has one possible answer, so it takes nothing from the queue and
    // needs no script.
    if (buttons == Ok)
        return AnswerOk;
    if (answers.isEmpty()) {
        unexpected << "message box without a scripted answer: " + text;
        return AnswerCancel;
    }
    return answers.dequeue();
}

int FakeUiServices::askBeforeDiscarding(QWidget *parent, const QString &text,
                                        const QString &caption, Buttons buttons, Answer safe)
{
    const int answer = messageBox(parent, text, caption, buttons, NoIcon);
    // messageBox() has just appended this question, answered or not, so the last record is the one
    // to mark.
    messages.last().discarding = true;
    messages.last().safeAnswer = safe;
    return answer;
}

QString FakeUiServices::getOpenFileName(QWidget *, const FileDialogRequest &request)
{
    openRequests.append(request);
    if (openAnswers.isEmpty()) {
        unexpected << QStringLiteral("open dialog without a scripted answer");
        return {};
    }
    return openAnswers.dequeue();
}

QString FakeUiServices::getSaveFileName(QWidget *, const FileDialogRequest &request)
{
    saveRequests.append(request);
    if (saveAnswers.isEmpty()) {
        unexpected << QStringLiteral("save dialog without a scripted answer");
        return {};
    }
    return saveAnswers.dequeue();
}

bool FakeUiServices::chooseFont(QWidget *, QFont &font)
{
    ++fontRequests;
    if (fontAnswers.isEmpty()) {
        unexpected << QStringLiteral("font dialog without a scripted answer");
        return false;
    }
    const QFont answer = fontAnswers.dequeue();
    // A font equal to the application's default also counts as cancelling, so a test cannot script
    // that one as a choice. The caller's font is then left as it was.
    if (answer == QFont())
        return false;
    font = answer;
    return true;
}

bool FakeUiServices::chooseColor(QWidget *, QColor &color)
{
    ++colorRequests;
    if (colorAnswers.isEmpty()) {
        unexpected << QStringLiteral("colour dialog without a scripted answer");
        return false;
    }
    const QColor answer = colorAnswers.dequeue();
    if (!answer.isValid())
        return false;
    color = answer;
    return true;
}

// Drops unused answers and noted surprises too, so finishMainWindow() reports only what came after
// this call. The fake stays installed.
void FakeUiServices::clear()
{
    messages.clear();
    openRequests.clear();
    saveRequests.clear();
    fontRequests = colorRequests = 0;
    unexpected.clear();
    answers.clear();
    openAnswers.clear();
    saveAnswers.clear();
    fontAnswers.clear();
    colorAnswers.clear();
}

} // namespace vntest
