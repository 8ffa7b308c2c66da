#include "DialogLayout.h"

#include "DialogPlacement.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

void place(QWidget *control, const ControlPlace &where, ControlOptions options)
{
    if (where.width == 0 && where.height == 0) {
        control->move(where.left, where.top);
        control->adjustSize();
        return;
    }
    int height = where.height;
    if (options.testFlag(ControlOption::GrowToText))
        height = qMax(height, control->heightForWidth(where.width));
    // A control with a fixed size of its own (a colour swatch) takes the
    // row's size as its new fixed size; setGeometry alone would keep the old.
    if (control->minimumSize() == control->maximumSize())
        control->setFixedSize(where.width, height);
    control->setGeometry(where.left, where.top, where.width, height);
}

void applyOptions(QWidget *control, ControlOptions options)
{
    if (options.testFlag(ControlOption::TenPointText)) {
        QFont font = control->font();
        font.setPixelSize(13);
        control->setFont(font);
    }
    if (auto *label = qobject_cast<QLabel *>(control)) {
        // Selectable text is laid out by a text control of its own, which
        // can measure it differently, so the flag comes before the label
        // takes its size.
        if (options.testFlag(ControlOption::SelectableText))
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (options & (ControlOption::WordWrap | ControlOption::GrowToText)) {
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
    }
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        if (options.testFlag(ControlOption::DefaultButton))
            button->setDefault(true);
        if (options.testFlag(ControlOption::NoDefault))
            button->setAutoDefault(false);
    }
}

} // namespace

void setControlText(QWidget *control, const QString &text)
{
    if (text.isEmpty())
        return;
    if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        group->setTitle(text);
    else if (auto *box = qobject_cast<QLineEdit *>(control))
        box->setText(text);
    else
        Q_ASSERT_X(false, "setControlText", "a control of a kind that shows no text");
}

void buildDialog(QDialog *dialog, const DialogFrame &frame,
                 std::initializer_list<DialogControl> controls,
                 std::initializer_list<const char *> tabOrder)
{
    dialog->setObjectName(QString::fromLatin1(frame.name));
    useDialogFont(dialog);
    dialog->setWindowTitle(frame.caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | frame.flags);
    dialog->setModal(frame.modal);
    dialog->setFixedSize(frame.size);

    // A table naming a control it does not have is a mistake in the dialog's
    // code, seen the first time the dialog is built.
    QHash<QString, QWidget *> named;
    const auto find = [&named, &frame](const char *name) {
        QWidget *control = named.value(QString::fromLatin1(name));
        if (!control)
            qFatal("Dialog %s has no control %s", frame.name, name);
        return control;
    };
    QList<QWidget *> created;
    for (const DialogControl &row : controls) {
        QWidget *control = row.field.create(row.in ? find(row.in) : dialog, row.text);
        if (row.name) {
            control->setObjectName(QString::fromLatin1(row.name));
            named.insert(control->objectName(), control);
        }
        applyOptions(control, row.options);
        place(control, row.place, row.options);
        created.append(control);
    }
    qsizetype index = 0;
    for (const DialogControl &row : controls) {
        if (row.buddy)
            static_cast<QLabel *>(created.at(index))->setBuddy(find(row.buddy));
        ++index;
    }
    const char *previous = nullptr;
    for (const char *name : tabOrder) {
        if (previous)
            QWidget::setTabOrder(find(previous), find(name));
        previous = name;
    }
}
