#pragma once

#include "library/MeetingResult.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace nuvra {

// Draws the history's rows: a section row as its group's title, a meeting row as its mode symbol,
// its title (or date text), the duration capsule and its one-line preview. Under the pointer the
// row is tinted and the capsule gives way to the "Archive" and "Delete" buttons. A click on a
// button asks for that; a click anywhere else on a meeting row asks to reveal its file. A button
// takes a click only when it was drawn before the press: a row that slides under a resting pointer
// shows its buttons from the press on, but the person aimed at what lay there before.
//
// A row takes its hovered look and gives it back gradually, over 0.15 s easing out: the tint, the
// mode symbol's colour and the buttons fade in as the capsule fades out, and back. What a click does
// follows the hover at once, not the fade.
class MeetingRow : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int hoverFadeMs = 150;

    explicit MeetingRow(QObject* parent = nullptr);

    // The meeting under the pointer, which shows its buttons; the row it leaves and the row it
    // enters fade from wherever they stand.
    void setHoveredID(const std::optional<QUrl>& id);
    std::optional<QUrl> hoveredID() const { return m_hoveredID; }
    // A press on the list at `at`, told before the hover follows it to the row under the pointer: the
    // button it lands on, if that row shows its buttons now, is the only one its release may act on.
    void notePress(const QModelIndex& index, const QRect& itemRect, const QFont& font, const QPoint& at);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the buttons of a meeting row whose item rectangle is `itemRect` are drawn.
    static QRect archiveButtonRect(const QRect& itemRect, const QFont& font);
    static QRect deleteButtonRect(const QRect& itemRect, const QFont& font);

Q_SIGNALS:
    // A fade has moved on: the rows are to be painted again.
    void fadeStepped();
    void revealRequested(const nuvra::MeetingResult& meeting);
    void archiveRequested(const nuvra::MeetingResult& meeting);
    void deleteRequested(const nuvra::MeetingResult& meeting);

private:
    enum class Button { none, archive, remove };
    struct Press {
        QUrl id;
        Button button = Button::none;
    };

    // The button of a hovered meeting row under `at`.
    Button shownButtonAt(const MeetingResult& meeting, const QRect& itemRect, const QFont& font,
                         const QPoint& at) const;
    bool isHovered(const MeetingResult& meeting) const { return m_hoveredID && *m_hoveredID == meeting.id; }
    // How far the row has gone towards its hovered look: 0 at rest, 1 hovered.
    qreal hoverAmount(const MeetingResult& meeting) const;
    void fadeTo(const QUrl& id, qreal target);
    void stepFades();

    struct Fade {
        qreal from = 0;
        qreal to = 0;
        QElapsedTimer clock;
    };

    std::optional<QUrl> m_hoveredID;
    QHash<QUrl, Fade> m_fades;
    QTimer m_fadeFrames;
    std::optional<Press> m_press;
};

} // namespace nuvra
