#pragma once

#include "panels/PanelListDelegate.h"
#include "ui/StyleKit.h"

#include <QPersistentModelIndex>

namespace nuvra {

// A panel list delegate whose rows' text can be selected and copied in part, never changed: the
// panel opens the delegate's editor, a read-only label, on the row under the pointer, and the
// delegate then leaves that row's text to the label so that it is not drawn twice. Main thread.
class SelectableTextDelegate : public PanelListDelegate {
    Q_OBJECT

public:
    // The label is named `editorName` and shows the text in `textStyle`, as the row draws it.
    SelectableTextDelegate(AppSettings& settings, QAbstractItemView* view, QString editorName,
                           TextStyle textStyle);

    // The row whose text an open editor shows.
    void setEditorRow(const QPersistentModelIndex& index) { m_editorRow = index; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool isEditorRow(const QModelIndex& index) const { return m_editorRow == index; }
    // A row without text to select (a section's header) gets no editor.
    virtual bool hasSelectableText(const QModelIndex& index) const;
    virtual QString selectableText(const QModelIndex& index) const = 0;
    // Where the row draws that text.
    virtual QRect selectableTextRect(const QRect& rowRect, const QModelIndex& index) const = 0;

private:
    QString m_editorName;
    TextStyle m_textStyle;
    QPersistentModelIndex m_editorRow;
};

} // namespace nuvra
