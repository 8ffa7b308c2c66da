#include "UiServices.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <utility>

namespace {

// Sees every key the program is given, so that a question which can throw
// text away waits until the user has stopped typing: a question popping up
// under the user's fingers would otherwise take the next keys as its answer.
// While such a question waits, the keys that type go on into the editor;
// a command (a shortcut, a key with Ctrl, Alt or Meta) or a mouse button
// means the user has stopped typing: it ends the wait and is swallowed, so
// no command runs while the question is still to come.
class TypingWatch : public QObject
{
public:
    static TypingWatch *instance() { return s_instance; }
    static void install()
    {
        if (!s_instance) {
            s_instance = new TypingWatch(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(s_instance);
        }
    }

    int msUntilPause() const
    {
        if (!m_lastKey.isValid())
            return 0;
        return int(std::max<qint64>(0, TypingPauseMs - m_lastKey.elapsed()));
    }

    // Runs the event loop until the user has stopped typing. False when the
    // program is ending meanwhile.
    bool waitForPause()
    {
        if (msUntilPause() == 0)
            return true;
        QEventLoop loop;
        QTimer check;
        check.setSingleShot(true);
        check.setTimerType(Qt::PreciseTimer);
        bool paused = false;
        QObject::connect(&check, &QTimer::timeout, &loop, [this, &check, &loop, &paused] {
            if (const int left = msUntilPause(); left > 0) {
                check.start(left);
                return;
            }
            paused = true;
            loop.quit();
        });
        check.start(msUntilPause());
        Wait wait{&loop, &paused};
        Wait *outer = std::exchange(m_wait, &wait);
        loop.exec();
        m_wait = outer;
        return paused;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->modifiers() &
                (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                return stopWaiting();
            m_lastKey.start();
            break;
        case QEvent::InputMethod:
            if (!static_cast<QInputMethodEvent *>(event)->commitString().isEmpty())
                m_lastKey.start();
            break;
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return stopWaiting();
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Wait
    {
        QEventLoop *loop;
        bool *paused;
    };

    using QObject::QObject;

    // True (the event is swallowed) while a question waits.
    bool stopWaiting()
    {
        if (!m_wait)
            return false;
        *m_wait->paused = true;
        m_wait->loop->quit();
        return true;
    }

    static inline QPointer<TypingWatch> s_instance;
    QElapsedTimer m_lastKey; // not valid: no key yet
    Wait *m_wait = nullptr;
};

// Installed as soon as the application exists, so the first question of a
// run already knows the keys typed before it.
void installTypingWatch()
{
    TypingWatch::install();
}
Q_COREAPP_STARTUP_FUNCTION(installTypingWatch)

QMessageBox::StandardButton standardButton(UiServices::Answer answer)
{
    switch (answer) {
    case UiServices::AnswerYes:
        return QMessageBox::Yes;
    case UiServices::AnswerNo:
        return QMessageBox::No;
    case UiServices::AnswerCancel:
        return QMessageBox::Cancel;
    case UiServices::AnswerOk:
        break;
    }
    return QMessageBox::Ok;
}

int answerOf(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return UiServices::AnswerYes;
    case QMessageBox::No:
        return UiServices::AnswerNo;
    case QMessageBox::Ok:
        return UiServices::AnswerOk;
    default:
        return UiServices::AnswerCancel;
    }
}

// The displayed filter texts follow the Windows form ("*.pas, *.dpr", "*.*");
// the patterns Qt matches with are derived from them, so "*.*" also shows
// files without an extension.
QString qtFilter(const QString &display)
{
    static const QRegularExpression patternsAtEnd(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = patternsAtEnd.match(display);
    if (!match.hasMatch())
        return display;
    QStringList patterns =
        match.captured(1).split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    for (QString &pattern : patterns) {
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    }
    return display + QStringLiteral(" (") + patterns.join(' ') + ')';
}

QString runFileDialog(QWidget *parent, const UiServices::FileDialogRequest &request,
                      QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The program asks its own question about replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    QStringList filters;
    for (const QString &display : request.filters)
        filters << qtFilter(display);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
        dialog.selectNameFilter(filters.at(request.filterIndex));
    dialog.setDefaultSuffix(request.defaultSuffix);
    QString folder = request.initialFolder;
    const QFileInfo proposed(request.fileName);
    if (!request.fileName.isEmpty() && request.fileName.contains('/'))
        folder = proposed.absolutePath();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    if (!request.fileName.isEmpty())
        dialog.selectFile(proposed.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Swallows letters and digits typed without Alt, Ctrl or Meta.
class PlainLettersIgnored : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool plain =
                !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
            if (plain && !key->text().isEmpty() && key->text().at(0).isLetterOrNumber())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

class QtUiServices : public UiServices
{
public:
    int messageBox(QWidget *parent, const QString &text, const QString &caption, Buttons buttons,
                   Icon icon) override
    {
        QMessageBox box(icon == Stop ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                        QMessageBox::NoButton, parent);
        if (buttons == Ok) {
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return AnswerOk;
        }
        if (buttons == YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::Cancel);
        }
        return answerOf(box.exec());
    }

    int askBeforeDiscarding(QWidget *parent, const QString &text, const QString &caption,
                            Buttons buttons, Answer safe) override
    {
        const QPointer<QWidget> guardedParent = parent;
        if (!TypingWatch::instance() || !TypingWatch::instance()->waitForPause() ||
            (parent && !guardedParent)) {
            // The program is ending (or the window went) before the user was
            // asked: nothing is thrown away.
            return buttons == Ok ? AnswerOk : buttons == YesNo ? AnswerNo : AnswerCancel;
        }
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, parent);
        if (buttons == Ok) {
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return AnswerOk;
        }
        QMessageBox::StandardButtons shown = QMessageBox::Yes | QMessageBox::No;
        if (buttons == YesNoCancel)
            shown |= QMessageBox::Cancel;
        box.setStandardButtons(shown);
        // QMessageBox answers to a button's mnemonic letter pressed without
        // Alt, as a letter typed on: such keys never reach it. With Alt the
        // letters still answer, as everywhere else.
        PlainLettersIgnored ignoreLetters;
        box.installEventFilter(&ignoreLetters);
        box.setDefaultButton(standardButton(safe));
        box.setEscapeButton(buttons == YesNoCancel ? QMessageBox::Cancel : QMessageBox::No);
        return answerOf(box.exec());
    }

    QString getOpenFileName(QWidget *parent, const FileDialogRequest &request) override
    {
        return runFileDialog(parent, request, QFileDialog::AcceptOpen);
    }

    QString getSaveFileName(QWidget *parent, const FileDialogRequest &request) override
    {
        return runFileDialog(parent, request, QFileDialog::AcceptSave);
    }

    bool chooseFont(QWidget *parent, QFont &font) override
    {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, fontForFontDialog(font), parent, QString(),
                                                  QFontDialog::DontUseNativeDialog);
        if (ok)
            font = fontFromFontDialog(chosen);
        return ok;
    }

    bool chooseColor(QWidget *parent, QColor &color) override
    {
        const QColor chosen =
            QColorDialog::getColor(color, parent, QString(), QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    }
};

QtUiServices g_qtServices;
UiServices *g_services = &g_qtServices;

} // namespace

QFont fontForFontDialog(const QFont &font)
{
    // The dialog finds a font's style by its name. A font without one is
    // looked up by a made-up name ("Normal", "Italic"), which families that
    // call their upright style "Book" or "Roman" do not have, and the dialog
    // then falls back to the first style of its list ("Oblique", say). So
    // the font is named after the style the system really draws it in.
    if (!font.styleName().isEmpty())
        return font;
    QFont named = font;
    const QString style = QFontInfo(font).styleName();
    if (!style.isEmpty())
        named.setStyleName(style);
    return named;
}

QFont fontFromFontDialog(const QFont &chosen)
{
    // What the program keeps of a font is its family, size, bold and italic:
    // the style name goes, so the font is the one those describe, as it is
    // built again at the next start.
    QFont font(chosen.family());
    if (chosen.pointSizeF() > 0)
        font.setPointSizeF(chosen.pointSizeF());
    else
        font.setPixelSize(chosen.pixelSize());
    font.setBold(chosen.bold());
    font.setItalic(chosen.italic());
    return font;
}

UiServices &uiServices()
{
    return *g_services;
}

int msUntilTypingPause()
{
    const TypingWatch *watch = TypingWatch::instance();
    return watch ? watch->msUntilPause() : 0;
}

void setUiServices(UiServices *services)
{
    g_services = services ? services : &g_qtServices;
}
