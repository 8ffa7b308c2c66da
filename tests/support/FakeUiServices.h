#pragma once

#include "platform/UiServices.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

namespace vntest {

// Answers every modal interaction from queues filled by the test and records
// what was asked. An interaction with an empty queue fails the test's
// expectations: message boxes then answer Cancel, dialogs are cancelled.
class FakeUiServices : public UiServices
{
public:
    struct Message
    {
        QString text;
        QString caption;
        Buttons buttons;
        Icon icon;
        // Asked through askBeforeDiscarding, with this safe answer.
        bool discarding = false;
        int safeAnswer = 0;
    };

    FakeUiServices();
    ~FakeUiServices() override;

    QList<Message> messages;
    QList<FileDialogRequest> openRequests;
    QList<FileDialogRequest> saveRequests;
    int fontRequests = 0;
    int colorRequests = 0;
    QStringList unexpected;

    QQueue<int> answers;
    QQueue<QString> openAnswers; // empty string: cancel
    QQueue<QString> saveAnswers; // empty string: cancel
    QQueue<QFont> fontAnswers;   // a default QFont(): cancel
    QQueue<QColor> colorAnswers; // an invalid colour: cancel

    int messageBox(QWidget *parent, const QString &text, const QString &caption, Buttons buttons,
                   Icon icon) override;
    // Recorded with the messages and answered from the same queue.
    int askBeforeDiscarding(QWidget *parent, const QString &text, const QString &caption,
                            Buttons buttons, Answer safe) override;
    QString getOpenFileName(QWidget *parent, const FileDialogRequest &request) override;
    QString getSaveFileName(QWidget *parent, const FileDialogRequest &request) override;
    bool chooseFont(QWidget *parent, QFont &font) override;
    bool chooseColor(QWidget *parent, QColor &color) override;

    QString lastMessage() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear();

private:
    UiServices *m_previous;
};

} // namespace vntest
