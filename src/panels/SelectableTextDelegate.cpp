/*
 * Supplies the read-only label that lies over a row's text so that it can be selected with the
 * mouse. The view creates the label, fills it and places it through the three editor overrides,
 * which ask the subclass for the text and its rectangle. No setModelData is defined here, as the
 * label cannot change its text.
 */
#include "panels/SelectableTextDelegate.h"
#include "ui/StyleKit.h"

#include <QLabel>

namespace nuvra {

SelectableTextDelegate::SelectableTextDelegate(AppSettings& settings, QAbstractItemView* view,
                                               QString editorName, TextStyle textStyle)
    : PanelListDelegate(settings, view)
    , m_editorName(std::move(editorName))
    , m_textStyle(textStyle) {}

bool SelectableTextDelegate::hasSelectableText(const QModelIndex&) const {
    return true;
}

QWidget* SelectableTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const {
    if (!hasSelectableText(index))
        return nullptr;
    auto* editor = new QLabel(parent);
    editor->setObjectName(m_editorName);
    editor->setTextFormat(Qt::PlainText);
    editor->setWordWrap(true);
    editor->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Must follow setTextInteractionFlags, which gives a label with selectable text a click focus
    // policy; the other order would let a click take the focus from the list.
    editor->setFocusPolicy(Qt::NoFocus);
    editor->setAutoFillBackground(false);
    editor->setAttribute(Qt::WA_TranslucentBackground);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setFont(StyleKit::font(m_textStyle, typeSize()));
    return editor;
}

void SelectableTextDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* label = qobject_cast<QLabel*>(editor)) {
        // Set again with the text, so that a label made at another type size takes on the present
        // one.
        label->setFont(StyleKit::font(m_textStyle, typeSize()));
        label->setText(selectableText(index));
    }
}

void SelectableTextDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const {
    // A little wider than the drawn text, so the label's own wrapping never breaks a line earlier.
    editor->setGeometry(selectableTextRect(option.rect, index).adjusted(0, 0, 2, 0));
}

} // namespace nuvra
