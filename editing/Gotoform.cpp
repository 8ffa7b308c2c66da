#include "Gotoform.h"

#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "shared/Command.h"
#include "shared/DialogLayout.h"
#include "shared/MainWindowLink.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <limits>

namespace {

int digitValue(QChar c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c.unicode() - '0';
    else if (c >= 'a' && c <= 'f')
        value = c.unicode() - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c.unicode() - 'A' + 10;
    return value < base ? value : -1;
}

// A key that would put a character other than a digit into the box. Keys
// with Ctrl or Alt held are commands (Ctrl+V pastes, and pasted text is not
// filtered), and control characters such as Backspace edit the text.
bool isRefusedKey(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    for (const QChar c : text) {
        if (c.isPrint() && !(c >= '0' && c <= '9'))
            return true;
    }
    return false;
}

} // namespace

std::optional<int> strToIntValue(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) {
        negative = text.at(i) == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text.at(i) == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text.at(i) == '0' &&
               (text.at(i + 1) == 'x' || text.at(i + 1) == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;
    // Decimal numbers must fit the signed range; hexadecimal ones are bit
    // patterns of up to 32 bits, so $FFFFFFFF is -1.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull
                          : negative ? quint64(std::numeric_limits<int>::max()) + 1
                                     : quint64(std::numeric_limits<int>::max());
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text.at(i), base);
        if (digit < 0)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        if (value > limit)
            return std::nullopt;
    }
    const auto magnitude = qint64(base == 16 ? qint64(qint32(quint32(value))) : qint64(value));
    return int(negative ? -magnitude : magnitude);
}

TfrmGoto::TfrmGoto(MainWindowLink &main) : QDialog(main.mainWindow()), m_main(main)
{
    buildDialog(this, {"frmGoto", QStringLiteral("Go To Line"), QSize(257, 100), true},
                {
                    {labelLine, "labelLine", QStringLiteral("Enter Line Number:"), at(8, 16),
                     ControlOption::TenPointText, nullptr, "editLine"},
                    {editLine, "editLine", QString(), at(136, 16, 113, 21)},
                    {btnGo, "btnGo", QStringLiteral("Go To Line"), at(40, 64, 75, 25),
                     ControlOption::DefaultButton},
                    {btnCancel, "btnCancel", QStringLiteral("Cancel"), at(144, 64, 75, 25)},
                },
                {"editLine", "btnGo", "btnCancel"});
    // Typed keys are filtered, not the text: a validator would also refuse
    // pasted text, which the box takes as it is (up to 5 characters).
    editLine->setMaxLength(5);
    editLine->installEventFilter(this);

    connectCommand(btnGo, &QPushButton::clicked, this, [this] { btnGoClick(); });
    connectCommand(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmGoto::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmGoto::FormShow()
{
    editLine->setFocus();
}

void TfrmGoto::btnGoClick()
{
    Editor *editor = m_main.activeEditor();
    const QString typed = editLine->text();
    const std::optional<int> number = strToIntValue(typed);
    if (!number)
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(typed));
    // Line numbers count from 1, so 0 asks for the caret's own line (-1).
    // For a line past the last one or below 0 the editor answers -1, which
    // as a selection start puts the caret at the end of the text.
    const qint64 position = editor->displayLineStart(qint64(*number) - 1);
    editor->setSelection(position, 0);
    editLine->clear();
    editor->setFocus();
    editor->scrollCaretIntoView();
    accept();
}

void TfrmGoto::btnCancelClick()
{
    reject();
}

bool TfrmGoto::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editLine && event->type() == QEvent::KeyPress &&
        isRefusedKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
