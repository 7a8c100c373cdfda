#pragma once

#include "panels/PanelListDelegate.h"

#include <QHash>
#include <QUuid>

#include <functional>
#include <utility>

class QFont;

namespace nuvra {

// One utterance of the transcript panel, drawn by the list's delegate: the time it was said in a
// trailing-aligned column, then the speaker's name in the colour of the raw label (a click asks to
// rename it) above the words. A double click on the words asks to edit them.
//
// Only painted rows exist: no widget per row. Two kinds of editor, both the delegate's: the inline
// editor of the utterance being edited (wrapping, Return commits, Escape cancels, its text owned
// by the panel), and a read-only one that the panel opens on the row under the pointer so that its
// words can be selected and copied. The panel says which utterance is being edited; the view's
// writes of the model's data into an open editor never replace what the user is typing.
// Main thread.
class UtteranceRow : public PanelListDelegate {
    Q_OBJECT

public:
    static constexpr int listPadding = 16;
    static constexpr int rowSpacing = 8;
    static constexpr int verticalPadding = 2;
    static constexpr int itemSpacing = 8;
    static constexpr int columnSpacing = 2;
    static constexpr int timeLabelMinimumWidth = 54;
    static constexpr int editorPadding = 4;
    static constexpr int editorCornerRadius = 4;

    // What the user did on a row; the panel turns it into its state and the session's changes.
    struct Actions {
        std::function<void(const QModelIndex&)> onTapSpeaker;
        std::function<void(const QModelIndex&)> onStartEdit;
        std::function<void()> onCommitEdit;
        std::function<void()> onCancelEdit;
        std::function<void(const QString&)> onEditTextChanged;
    };

    UtteranceRow(AppSettings& settings, QAbstractItemView* view, Actions actions);

    // "[mm:ss]" of the whole seconds, minutes not capped at 59 ("[75:03]", "[100:00]").
    static QString timeLabel(double timestamp);
    // The time as read out: "59 seconds", "1 minute 1 second", "60 minutes 0 seconds".
    static QString spokenTime(double timestamp);
    // The row read as one: "At 1 minute 1 second, Dana: the words".
    static QString accessibleText(double timestamp, const QString& displaySpeaker, const QString& text);
    static QString speakerAccessibleLabel(const QString& displaySpeaker);
    // "Speaker: Dana. Click to rename. Double-click to edit."
    static QString accessibleHint(const QString& displaySpeaker);

    // The utterance whose inline editor is open (null: none) and the editor's text, which the panel
    // owns; the delegate shows it in that row's editor and sizes the row by it.
    void setEditing(const QUuid& utteranceId, const QString& editText);
    bool isEditing(const QModelIndex& index) const;

    // Where the parts of a row lie, for a row drawn in `row`.
    QRect speakerRect(const QRect& row, const QModelIndex& index) const;
    QRect textRect(const QRect& row, const QModelIndex& index) const;

    // Forgets the measured heights, after a change of text size.
    void forgetHeights();

    bool isMeasured(const QModelIndex& index) const override;
    void measure(const QModelIndex& index) const override;

    // The user clicked the speaker of a row, or double-clicked its words (the list view hit-tests
    // the pointer, since an editor may lie over the row).
    void tapSpeaker(const QModelIndex& index) const;
    void startEdit(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Fonts;
    struct Geometry {
        QRect stamp;
        QRect speaker;
        // The words, or while editing the editor's box (the words inset by editorPadding).
        QRect text;
        int height = 0;
    };
    struct MeasuredHeight {
        QString text;
        // The words' height at a column width, and the row's at a list width and time.
        int columnWidth = 0;
        int textHeight = 0;
        int listWidth = 0;
        double timestamp = 0;
        int rowHeight = 0;
    };

    // What a guess of a row's height needs, worked out once per width and text size.
    struct Estimate {
        int listWidth = -1;
        DynamicTypeSize typeSize{};
        int columnWidth = 0;
        qreal averageCharWidth = 0;
        int lineHeight = 0;
        int fixedHeight = 0;
    };

    Fonts fonts() const;
    int estimatedHeight(const QString& text, int listWidth) const;
    bool hasMeasured(const QUuid& id, const QString& text, double timestamp, int listWidth) const;
    Geometry geometry(const QRect& row, const QModelIndex& index) const;
    int textHeight(const QModelIndex& index, const QString& text, int width) const;

    Actions m_actions;
    QUuid m_editingId;
    QString m_editText;
    // Each utterance's heights as last measured: the tree view asks for every row's height whenever
    // it lays out again, and a long meeting has thousands.
    mutable QHash<QUuid, MeasuredHeight> m_heights;
    // The row measure() lays out; while it does, the others stay guessed.
    mutable QUuid m_measuringId;
    mutable Estimate m_estimate;
};

} // namespace nuvra
