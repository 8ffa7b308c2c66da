// The look that all documents share (font, colours, word wrap), the toolbar's
// visibility and the caret position in the status bar.

#include "Mainform2.h"
#include "platform/ColorValue.h"
#include "platform/Editor.h"
#include "platform/UiServices.h"
#include "shared/BusyCursor.h"
#include "shared/ColorSwatch.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

void TfrmMain::ShowCaretPosition()
{
    if (const Editor *editor = activeEditor()) {
        const Editor::LineColumn position = editor->caretLineColumn();
        m_statusPanels[1]->setText(
            QStringLiteral("%1, %2").arg(position.line).arg(position.column));
    }
}

void TfrmMain::showEncoding()
{
    const Document *document = activeDocument();
    if (!document)
        return;
    const Editor *editor = document->editor();
    static const QString lineBreakNames[] = {QStringLiteral("CR LF"), QStringLiteral("LF"),
                                             QStringLiteral("CR")};
    const std::string_view encoding = document->encoding().name();
    m_statusPanels[3]->setText(
        QString::fromUtf8(encoding.data(), qsizetype(encoding.size())) + QStringLiteral(", ") +
        (editor->lineBreaksMixed() ? QStringLiteral("Mixed")
                                   : lineBreakNames[int(editor->lineBreakStyle())]));
}

void TfrmMain::MemoSelectionChange()
{
    ShowCaretPosition();
}

void TfrmMain::MemoKeyUp()
{
    ShowCaretPosition();
}

void TfrmMain::MemoMouseDown()
{
    ShowCaretPosition();
}

void TfrmMain::optionsWordWrapClick()
{
    // Each document turns its own state over; as all share one state, this
    // switches word wrap for all of them, and the check mark shows the result.
    for (Editor *editor : Editors())
        editor->setWordWrap(!editor->wordWrap());
    optionsWordWrap->setChecked(Editors().constLast()->wordWrap());
    ShowCaretPosition();
}

void TfrmMain::optionsFontChangeClick()
{
    // The template takes the active document's text colour even when the
    // dialog is then cancelled.
    fontTemplateColor = activeEditor()->textColorValue();
    QFont font = fontTemplate;
    if (!uiServices().chooseFont(this, font))
        return;
    fontTemplate = font;
    const BusyCursor busy;
    for (Editor *editor : Editors()) {
        editor->setDocumentFont(fontTemplate);
        editor->setTextColorValue(fontTemplateColor);
    }
}

void TfrmMain::colorsFontClick()
{
    if (!uiServices().chooseColor(this, m_colorDialogFont))
        return;
    const int value = ColorValue::fromColor(m_colorDialogFont);
    const BusyCursor busy;
    // The font template keeps its colour: documents created from now on take
    // the older colour until the next font command.
    for (Editor *editor : Editors())
        editor->setTextColorValue(value);
    shapeFontColor->setColorValue(value);
}

void TfrmMain::colorsBackgroundClick()
{
    if (!uiServices().chooseColor(this, m_colorDialogBackground))
        return;
    const int value = ColorValue::fromColor(m_colorDialogBackground);
    for (Editor *editor : Editors())
        editor->setBackgroundColorValue(value);
    shapeBackgroundColor->setColorValue(value);
}

void TfrmMain::viewToolbarClick()
{
    // The action turns its own check mark over before this runs.
    Toolbar->setVisible(viewToolbar->isChecked());
}
