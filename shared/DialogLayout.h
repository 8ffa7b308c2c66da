#pragma once

#include <QFlags>
#include <QSize>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <type_traits>

class QDialog;

// The dialogs are drawn at fixed pixel positions for the 11-pixel dialog
// font (see useDialogFont), the way they have always looked; each one is
// declared as a table: the dialog's own frame, then one row per control with
// its kind, object name, text and place, and the helper below builds it.
// What a control does (its connections, limits, echo mode) stays with the
// dialog's code.

// Where a control lies, in pixels from its parent's top-left corner. A width
// and height of 0 give the control the size its text needs (labels and check
// boxes), measured once its text and font are set.
struct ControlPlace
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The rows read `at(8, 16)` for a label, `at(136, 16, 113, 21)` for a box.
constexpr ControlPlace at(int left, int top, int width = 0, int height = 0)
{
    return {left, top, width, height};
}

enum class ControlOption {
    // The button Enter presses wherever the focus is in the dialog.
    DefaultButton = 0x1,
    // A button Enter never presses, not even while it has the focus as the
    // dialogs' buttons otherwise are; Space still does.
    NoDefault = 0x2,
    // Text 13 pixels high (10 points at the 96 dots per inch the layout is
    // drawn for), in the dialog's own family.
    TenPointText = 0x4,
    // A label's text that can be selected with the mouse, and copied.
    SelectableText = 0x8,
    // A label whose text wraps at its width, from the top-left corner.
    WordWrap = 0x10,
    // A label that wraps as with WordWrap and that grows downward when a
    // wider desktop font needs more lines than its place holds, rather than
    // cutting off its last line; never shorter than its place.
    GrowToText = 0x20,
};
Q_DECLARE_FLAGS(ControlOptions, ControlOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlOptions)

// The field of the dialog that keeps a control. Its type is the control's
// kind: the helper creates a widget of that type into it.
class ControlField
{
public:
    template <typename Widget>
    ControlField(Widget *&field) : m_field(&field), m_create(&create<Widget>)
    {
        static_assert(std::is_base_of_v<QWidget, Widget>, "a control is a widget");
    }

    QWidget *create(QWidget *parent, const QString &text) const
    {
        return m_create(m_field, parent, text);
    }

private:
    template <typename Widget>
    static QWidget *create(void *field, QWidget *parent, const QString &text);

    void *m_field;
    QWidget *(*m_create)(void *field, QWidget *parent, const QString &text);
};

// One control of a dialog, in the order the dialog creates them: a control
// comes after the group or panel it lies in, and the default tab order of
// anything not named in the dialog's tab order is this order.
struct DialogControl
{
    ControlField field;
    // The object name, by which tests find it and the other rows and the Tab
    // order name it; nullptr for a label nothing refers to.
    const char *name;
    // A label's or button's caption, a group box's title; empty for a box.
    QString text;
    ControlPlace place;
    ControlOptions options = {};
    // The object name of the group box or panel the control lies in, which
    // comes earlier in the table; nullptr: the dialog itself.
    const char *in = nullptr;
    // For a label: the object name of the control its shortcut letter and a
    // screen reader tie it to.
    const char *buddy = nullptr;
};

// The dialog's own frame.
struct DialogFrame
{
    const char *name;
    QString caption;
    // The client area's size, which the user cannot change.
    QSize size;
    bool modal;
    // Window flags besides a dialog's own and the fixed-size frame: a title
    // bar without close box (Qt::CustomizeWindowHint | Qt::WindowTitleHint),
    // on top of the other windows (Qt::WindowStaysOnTopHint).
    Qt::WindowFlags flags = {};
};

// Gives `dialog` its frame and the dialog font, creates `controls` into
// their fields in order, ties labels to their buddies and sets the Tab key's
// order through the controls named in `tabOrder`.
void buildDialog(QDialog *dialog, const DialogFrame &frame,
                 std::initializer_list<DialogControl> controls,
                 std::initializer_list<const char *> tabOrder = {});

// Gives a newly created control its text: a label's or button's caption, a
// group box's title, a box's contents.
void setControlText(QWidget *control, const QString &text);

template <typename Widget>
QWidget *ControlField::create(void *field, QWidget *parent, const QString &text)
{
    auto *widget = new Widget(parent);
    *static_cast<Widget **>(field) = widget;
    setControlText(widget, text);
    return widget;
}
