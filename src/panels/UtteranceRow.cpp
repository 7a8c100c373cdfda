#include "panels/UtteranceRow.h"

#include "core/AppSettings.h"
#include "core/MeetingText.h"
#include "panels/PlainText.h"
#include "panels/UtteranceListModel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace nuvra {

namespace {

const QString speakerHelp = QStringLiteral("Click to rename speaker");
const QString textHelp = QStringLiteral("Double-click to edit");

QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// A line break inside an utterance breaks the line as the editor shows it.
QString asLaidOut(QString text) {
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// Lays the words out in lines of `width`, as the editors wrap them; returns their height.
int layOut(QTextLayout& layout, int width) {
    layout.setTextOption(wrapping());
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return qMax(int(std::ceil(height)), QFontMetrics(layout.font()).height());
}

qint64 wholeSeconds(double timestamp) {
    return std::isfinite(timestamp) && timestamp > 0 ? qint64(std::trunc(timestamp)) : 0;
}

// The two editors of a row's words. Both take the row's look (no frame, no background, the words
// where the row draws them); the read-only one sits on the row under the pointer for selecting.
class UtteranceTextEditor : public QPlainTextEdit {
public:
    UtteranceTextEditor(bool editable, QWidget* parent)
        : QPlainTextEdit(parent)
        , m_editable(editable) {
        setObjectName(editable ? QStringLiteral("utteranceEditor") : QStringLiteral("selectableUtterance"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setBackgroundVisible(false);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
        if (editable) {
            setViewportMargins(UtteranceRow::editorPadding, UtteranceRow::editorPadding,
                               UtteranceRow::editorPadding, UtteranceRow::editorPadding);
            setPlaceholderText(QString());
        } else {
            setReadOnly(true);
            setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            setToolTip(textHelp);
            setFocusPolicy(Qt::ClickFocus);
            viewport()->setCursor(Qt::IBeamCursor);
        }
    }

    bool isEditable() const { return m_editable; }
    // The row gives the editor its place; the tree view would otherwise make the row as tall as a
    // text editor likes to be.
    QSize sizeHint() const override { return {}; }
    QSize minimumSizeHint() const override { return {}; }

    QPersistentModelIndex index;
    std::function<void()> onDoubleClick;

protected:
    // An utterance is one line: a pasted or dropped text with line breaks comes in as one line.
    void insertFromMimeData(const QMimeData* source) override {
        if (!m_editable || !source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        insertPlainText(MeetingText::oneLine(source->text()));
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (!m_editable && onDoubleClick && event->button() == Qt::LeftButton) {
            onDoubleClick();
            return;
        }
        QPlainTextEdit::mouseDoubleClickEvent(event);
    }

private:
    bool m_editable;
};

} // namespace

struct UtteranceRow::Fonts {
    QFont stamp;
    QFont speaker;
    QFont body;
};

UtteranceRow::UtteranceRow(AppSettings& settings, QAbstractItemView* view, Actions actions)
    : PanelListDelegate(settings, view)
    , m_actions(std::move(actions)) {}

QString UtteranceRow::timeLabel(double timestamp) {
    return QLatin1Char('[') + UtteranceListModel::formatTimestamp(timestamp) + QLatin1Char(']');
}

QString UtteranceRow::spokenTime(double timestamp) {
    const qint64 whole = wholeSeconds(timestamp);
    const qint64 minutes = whole / 60;
    const qint64 seconds = whole - minutes * 60;
    const QString secondsText =
        QStringLiteral("%1 second%2").arg(seconds).arg(seconds == 1 ? QString() : QStringLiteral("s"));
    if (whole < 60)
        return secondsText;
    return QStringLiteral("%1 minute%2 %3")
        .arg(minutes)
        .arg(minutes == 1 ? QString() : QStringLiteral("s"), secondsText);
}

QString UtteranceRow::accessibleText(double timestamp, const QString& displaySpeaker, const QString& text) {
    return QStringLiteral("At %1, %2: %3").arg(spokenTime(timestamp), displaySpeaker, text);
}

QString UtteranceRow::speakerAccessibleLabel(const QString& displaySpeaker) {
    return QStringLiteral("Speaker: %1. Click to rename.").arg(displaySpeaker);
}

QString UtteranceRow::accessibleHint(const QString& displaySpeaker) {
    return speakerAccessibleLabel(displaySpeaker) + QLatin1Char(' ') + textHelp + QLatin1Char('.');
}

void UtteranceRow::setEditing(const QUuid& utteranceId, const QString& editText) {
    m_editingId = utteranceId;
    m_editText = editText;
}

bool UtteranceRow::isEditing(const QModelIndex& index) const {
    return !m_editingId.isNull() && index.data(UtteranceListModel::UtteranceIdRole).toUuid() == m_editingId;
}

void UtteranceRow::forgetHeights() {
    m_heights.clear();
}

void UtteranceRow::tapSpeaker(const QModelIndex& index) const {
    if (m_actions.onTapSpeaker)
        m_actions.onTapSpeaker(index);
}

void UtteranceRow::startEdit(const QModelIndex& index) const {
    if (m_actions.onStartEdit)
        m_actions.onStartEdit(index);
}

UtteranceRow::Fonts UtteranceRow::fonts() const {
    const DynamicTypeSize size = typeSize();
    return {StyleKit::font(TextStyle::monoCaption, size),
            StyleKit::font(TextStyle::caption, size, QFont::Bold), StyleKit::font(TextStyle::body, size)};
}

int UtteranceRow::textHeight(const QModelIndex& index, const QString& text, int width) const {
    MeasuredHeight& measured = m_heights[index.data(UtteranceListModel::UtteranceIdRole).toUuid()];
    if (measured.columnWidth == width && measured.text == text && measured.textHeight > 0)
        return measured.textHeight;
    QTextLayout layout(asLaidOut(text), fonts().body);
    measured = {text, width, layOut(layout, width)};
    return measured.textHeight;
}

UtteranceRow::Geometry UtteranceRow::geometry(const QRect& row, const QModelIndex& index) const {
    const Fonts fonts = this->fonts();
    const QRect content = row.adjusted(listPadding, rowSpacing / 2 + verticalPadding, -listPadding, 0);
    const QFontMetrics stampMetrics(fonts.stamp);
    const QFontMetrics speakerMetrics(fonts.speaker);
    Geometry geometry;
    const QString stamp = timeLabel(index.data(UtteranceListModel::TimestampRole).toDouble());
    geometry.stamp =
        QRect(content.left(), content.top(),
              qMax(timeLabelMinimumWidth, stampMetrics.horizontalAdvance(stamp)), stampMetrics.height());
    const int columnLeft = geometry.stamp.right() + 1 + itemSpacing;
    const int columnWidth = qMax(40, content.right() + 1 - columnLeft);
    const QString speaker = index.data(UtteranceListModel::DisplaySpeakerRole).toString();
    // Whole pixels that hold the name's fractional width, so that it is never elided for want of one.
    const int speakerWidth = int(std::ceil(QFontMetricsF(fonts.speaker).horizontalAdvance(speaker))) + 1;
    geometry.speaker =
        QRect(columnLeft, content.top(), qMin(columnWidth, speakerWidth), speakerMetrics.height());
    const int textTop = geometry.speaker.bottom() + 1 + columnSpacing;
    if (isEditing(index)) {
        QTextLayout layout(asLaidOut(m_editText), fonts.body);
        const int height = layOut(layout, columnWidth - 2 * editorPadding);
        geometry.text = QRect(columnLeft, textTop, columnWidth, height + 2 * editorPadding);
    } else {
        geometry.text = QRect(columnLeft, textTop, columnWidth,
                              textHeight(index, index.data(Qt::DisplayRole).toString(), columnWidth));
    }
    const int contentHeight = qMax(geometry.stamp.height(), geometry.text.bottom() + 1 - content.top());
    geometry.height = contentHeight + rowSpacing + 2 * verticalPadding;
    return geometry;
}

QRect UtteranceRow::speakerRect(const QRect& row, const QModelIndex& index) const {
    return geometry(row, index).speaker;
}

QRect UtteranceRow::textRect(const QRect& row, const QModelIndex& index) const {
    return geometry(row, index).text;
}

bool UtteranceRow::hasMeasured(const QUuid& id, const QString& text, double timestamp, int listWidth) const {
    const auto cached = m_heights.constFind(id);
    return cached != m_heights.cend() && cached->rowHeight > 0 && cached->listWidth == listWidth &&
           cached->timestamp == timestamp && cached->text == text;
}

bool UtteranceRow::isMeasured(const QModelIndex& index) const {
    return isEditing(index) ||
           hasMeasured(index.data(UtteranceListModel::UtteranceIdRole).toUuid(),
                       index.data(Qt::DisplayRole).toString(),
                       index.data(UtteranceListModel::TimestampRole).toDouble(), rowWidth());
}

void UtteranceRow::measure(const QModelIndex& index) const {
    const QUuid was = std::exchange(m_measuringId, index.data(UtteranceListModel::UtteranceIdRole).toUuid());
    sizeHint(QStyleOptionViewItem(), index);
    m_measuringId = was;
}

int UtteranceRow::estimatedHeight(const QString& text, int listWidth) const {
    const DynamicTypeSize size = typeSize();
    if (m_estimate.listWidth != listWidth || m_estimate.typeSize != size) {
        const Fonts fonts = this->fonts();
        const QFontMetricsF body(fonts.body);
        m_estimate.listWidth = listWidth;
        m_estimate.typeSize = size;
        m_estimate.columnWidth = qMax(40, listWidth - 2 * listPadding - timeLabelMinimumWidth - itemSpacing);
        // Wrapping at word boundaries leaves lines short of the full width.
        m_estimate.averageCharWidth = body.averageCharWidth() * 1.1;
        m_estimate.lineHeight = int(std::ceil(body.lineSpacing()));
        m_estimate.fixedHeight =
            QFontMetrics(fonts.speaker).height() + columnSpacing + rowSpacing + 2 * verticalPadding;
    }
    const qreal advance = qMax<qsizetype>(1, text.size()) * m_estimate.averageCharWidth;
    const int lines = qMax(1, int(std::ceil(advance / m_estimate.columnWidth)));
    return m_estimate.fixedHeight + lines * m_estimate.lineHeight;
}

QSize UtteranceRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = rowWidth();
    if (isEditing(index))
        return {width, geometry(QRect(0, 0, width, 0), index).height};
    // The tree view asks for every row's height each time it lays the list out again (a new
    // utterance or a new width does that); a row whose words, time and width are unchanged answers
    // at once. Laying out the words of thousands of rows would hold the window for a second, so a
    // row not measured yet is guessed while the list measures the rows in sight.
    const QUuid id = index.data(UtteranceListModel::UtteranceIdRole).toUuid();
    const QString text = index.data(Qt::DisplayRole).toString();
    const double timestamp = index.data(UtteranceListModel::TimestampRole).toDouble();
    if (hasMeasured(id, text, timestamp, width))
        return {width, m_heights.value(id).rowHeight};
    if (estimatesUnmeasuredRows() && id != m_measuringId)
        return {width, estimatedHeight(text, width)};
    const int height = geometry(QRect(0, 0, width, 0), index).height;
    MeasuredHeight& measured = m_heights[id];
    measured.listWidth = width;
    measured.timestamp = timestamp;
    measured.rowHeight = height;
    return {width, height};
}

void UtteranceRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const Fonts fonts = this->fonts();
    const QPalette& palette = this->palette();
    const Geometry laid = geometry(option.rect, index);
    painter->save();
    painter->setFont(fonts.stamp);
    painter->setPen(StyleKit::secondaryText(palette));
    painter->drawText(laid.stamp, Qt::AlignRight | Qt::AlignTop,
                      timeLabel(index.data(UtteranceListModel::TimestampRole).toDouble()));

    // The colour belongs to the raw label, so a name given to the speaker keeps it.
    painter->setFont(fonts.speaker);
    painter->setPen(NuvraTheme::speakerColor(index.data(UtteranceListModel::SpeakerRole).toString()));
    painter->drawText(laid.speaker, Qt::AlignLeft | Qt::AlignTop,
                      QFontMetrics(fonts.speaker)
                          .elidedText(index.data(UtteranceListModel::DisplaySpeakerRole).toString(),
                                      Qt::ElideRight, laid.speaker.width()));

    if (isEditing(index)) {
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(laid.text), editorCornerRadius, editorCornerRadius);
        painter->fillPath(box, StyleKit::onPrimary(palette, 0.055));
    } else if (!view()->isPersistentEditorOpen(index)) {
        // Under an open editor the editor shows the words.
        QTextLayout layout(asLaidOut(index.data(Qt::DisplayRole).toString()), fonts.body);
        layOut(layout, laid.text.width());
        painter->setPen(StyleKit::primaryText(palette));
        layout.draw(painter, laid.text.topLeft());
    }
    painter->restore();
}

QWidget* UtteranceRow::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    auto* editor = new UtteranceTextEditor(isEditing(index), parent);
    editor->index = index;
    editor->setFont(fonts().body);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, StyleKit::primaryText(this->palette()));
    editor->setPalette(palette);
    if (editor->isEditable()) {
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
            if (m_actions.onEditTextChanged)
                m_actions.onEditTextChanged(editor->toPlainText());
        });
    } else {
        editor->onDoubleClick = [this, editor] {
            if (editor->index.isValid())
                startEdit(editor->index);
        };
    }
    return editor;
}

void UtteranceRow::setEditorData(QWidget* widget, const QModelIndex& index) const {
    auto* editor = static_cast<UtteranceTextEditor*>(widget);
    if (editor->isEditable()) {
        // The view writes the model's text into an open editor whenever the row changes, as when
        // the recognizer extends the utterance; the user's typing is what the editor shows.
        if (editor->toPlainText() != m_editText) {
            editor->setPlainText(m_editText);
            editor->moveCursor(QTextCursor::End);
        }
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString shown = editor->toPlainText();
    if (text == shown)
        return;
    if (!shown.isEmpty() && text.startsWith(shown)) {
        // A growing utterance keeps what the user has selected in it, also a selection to its end.
        const QTextCursor selection = editor->textCursor();
        const int anchor = selection.anchor();
        const int position = selection.position();
        QTextCursor end(editor->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(shown.size()));
        QTextCursor kept(editor->document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        editor->setTextCursor(kept);
    } else {
        editor->setPlainText(text);
    }
}

void UtteranceRow::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // The panel stores an edit through the session manager when the user commits it.
}

void UtteranceRow::updateEditorGeometry(QWidget* widget, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    auto* editor = static_cast<UtteranceTextEditor*>(widget);
    editor->setGeometry(geometry(option.rect, index).text);
    // Sized to its words, the editor never scrolls; a line added before the row grew may have
    // scrolled it.
    editor->verticalScrollBar()->setValue(0);
}

bool UtteranceRow::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const Geometry laid = geometry(option.rect, index);
    if (laid.speaker.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), speakerHelp, view->viewport(), laid.speaker);
        return true;
    }
    if (laid.text.contains(event->pos()) && !isEditing(index)) {
        QToolTip::showText(event->globalPos(), textHelp, view->viewport(), laid.text);
        return true;
    }
    QToolTip::hideText();
    return true;
}

bool UtteranceRow::eventFilter(QObject* watched, QEvent* event) {
    // Only the inline editor's keys mean anything to the row; the rest of the delegate's editor
    // handling (commit on focus loss, Tab to the next row) does not apply to these editors.
    auto* editor = dynamic_cast<UtteranceTextEditor*>(watched);
    if (!editor || !editor->isEditable())
        return QObject::eventFilter(watched, event);
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool commits = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool cancels = key->key() == Qt::Key_Escape;
    if (!commits && !cancels)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor takes these keys before any shortcut of the window does.
        event->accept();
        return true;
    }
    if (commits && m_actions.onCommitEdit)
        m_actions.onCommitEdit();
    else if (cancels && m_actions.onCancelEdit)
        m_actions.onCancelEdit();
    return true;
}

} // namespace nuvra
