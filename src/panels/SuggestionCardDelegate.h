#pragma once

#include "core/DynamicTypeSize.h"
#include "core/Suggestion.h"
#include "panels/SelectableTextDelegate.h"

#include <QHash>
#include <QSet>
#include <QUuid>

class QTreeView;

namespace nuvra {

// Draws the copilot panel's suggestion list (a SuggestionListModel in a tree view) without a widget
// per row. A section row is the category's disclosure header: chevron, symbol and name, and the
// "Archive All" (or "Restore All") button at its trailing edge. A suggestion row is its card: the
// category symbol, the text wrapped to its full height, a footer with the confidence badge, the age,
// the trigger context's info mark and the short-lived "Copied!" mark, and the copy and archive
// buttons, all hit-tested here. The card's text becomes selectable through a read-only editor that
// the panel opens on the row under the pointer; the delegate then leaves that text to the editor,
// and takes the row's clicks and the editor's double click itself, since the view stops handing a
// row's mouse events to its delegate once an editor is open on it. Main thread.
class SuggestionCardDelegate : public SelectableTextDelegate {
    Q_OBJECT

public:
    static constexpr int listPadding = 12;
    static constexpr int sectionPadding = 4;
    static constexpr int cardGap = 8;
    static constexpr int cardPadding = 10;
    static constexpr int cardRadius = 10;
    static constexpr int symbolFrame = 20;
    static constexpr int spacing = 10;
    static constexpr int buttonSide = 22;
    static constexpr qreal categoryBarWidth = 2.5;
    static constexpr int copiedMarkMs = 1500;

    // The parts of a row that answer a click or show a tooltip.
    enum class Part { none, card, text, copyButton, archiveButton, infoMark, sectionToggle, sectionButton };

    // Where each part of a suggestion row stands.
    struct CardGeometry {
        QRect card;
        QRect symbol;
        QRect text;
        QRect footer;
        QRect badge;
        QRect age;
        QRect infoMark; // empty without a trigger context
        QRect copied;
        QRect copyButton;
        QRect archiveButton;
    };

    SuggestionCardDelegate(AppSettings& settings, QTreeView* view);

    // The card the keyboard selection is on; a null id for none.
    void setSelectedId(const QUuid& id);
    QUuid selectedId() const { return m_selectedId; }
    // Shows "Copied!" on the card of this suggestion for 1.5 s from now; a second press meanwhile
    // leaves the first one's end in place.
    void markCopied(const QUuid& id);
    bool isMarkedCopied(const QUuid& id) const { return m_copied.contains(id); }

    CardGeometry cardGeometry(const QRect& rowRect, const QModelIndex& index) const;
    QRect sectionButtonRect(const QRect& rowRect, const QModelIndex& index) const;
    // "Archive All", or "Restore All" while the list shows the archived suggestions.
    QString sectionButtonText() const;
    Part partAt(const QRect& rowRect, const QModelIndex& index, const QPoint& point) const;
    // The tooltip of the part under a point, as shown (plain text escaped for the tooltip).
    QString toolTipAt(const QRect& rowRect, const QModelIndex& index, const QPoint& point) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    void copyClicked(const QModelIndex& index);
    void archiveClicked(const QModelIndex& index);
    void sectionToggled(const QModelIndex& index);
    void sectionButtonClicked(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool hasSelectableText(const QModelIndex& index) const override;
    QString selectableText(const QModelIndex& index) const override;
    QRect selectableTextRect(const QRect& rowRect, const QModelIndex& index) const override;

private:
    void paintSection(QPainter* painter, const QRect& rowRect, const QModelIndex& index) const;
    void paintCard(QPainter* painter, const QRect& rowRect, const QModelIndex& index) const;
    int textWidth(int rowWidth) const;
    void repaint(const QUuid& id) const;
    QTreeView* tree() const;

    struct MeasuredHeight {
        int width = 0;
        DynamicTypeSize typeSize;
        int height = 0;
    };

    // A card's height for the width and text size it was measured at: the tree asks for every row's
    // height whenever a row comes or goes, and a suggestion's text never changes.
    mutable QHash<QUuid, MeasuredHeight> m_heights;
    QUuid m_selectedId;
    QSet<QUuid> m_copied;
};

} // namespace nuvra
