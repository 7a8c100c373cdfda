#include "meeting/ReviewTagsRow.h"

#include "engine/SessionEdit.h"
#include "engine/SessionManager.h"
#include "meeting/FlowLayout.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace nuvra {

namespace {

constexpr int tagFieldWidth = 80;

} // namespace

ReviewTagsRow::ReviewTagsRow(SessionManager& sessionManager, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager) {
    setObjectName(QStringLiteral("tagsRow"));
    // The chips wrap onto further lines: a row that only grew wider would push the header's buttons
    // out of the window, since the page does not scroll sideways.
    m_layout = new FlowLayout(this, 6);
}

void ReviewTagsRow::showTags(const QUuid& sessionId, const QStringList& tags) {
    m_sessionId = sessionId;
    m_tags = tags;
    rebuild();
}

void ReviewTagsRow::rebuild() {
    // The symbol and the field stay and only the chips are made again, so the row keeps its height
    // throughout an edit and the long page below it is not laid out anew.
    const QColor secondary = StyleKit::secondaryText(palette());
    if (!m_field) {
        m_symbol = StyleKit::symbolLabel(QStringLiteral("tag"), TextRole::secondary, 0, this);
        m_symbol->setObjectName(QStringLiteral("tagSymbol"));
        m_layout->addWidget(m_symbol);
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("tagField"));
        m_field->setPlaceholderText(QStringLiteral("Add tag..."));
        m_field->setFrame(false);
        m_field->setFixedWidth(tagFieldWidth);
        connect(m_field, &QLineEdit::returnPressed, this, [this] {
            const QString tag = m_field->text();
            // Cleared whether or not the tag is taken.
            m_field->clear();
            m_sessionManager.editSession(m_sessionId, SessionEdits::AddTag{tag});
        });
        m_layout->addWidget(m_field);
    } else {
        const int side = m_symbol->fontMetrics().height();
        m_symbol->setPixmap(SymbolIcon::icon(QStringLiteral("tag"), secondary)
                                .pixmap(QSize(side, side), m_symbol->devicePixelRatioF()));
    }
    const QFont caption = StyleKit::caption(font());
    m_field->setFont(caption);
    for (const QPointer<QWidget>& chip : std::as_const(m_chips)) {
        if (!chip)
            continue;
        m_layout->removeWidget(chip);
        // Later: the chip whose button asked for this edit is still in its click.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();

    const QUuid sessionId = m_sessionId;
    for (const QString& tag : std::as_const(m_tags)) {
        auto* chip = new QFrame(this);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setProperty("tag", tag);
        chip->setStyleSheet(QStringLiteral("QFrame#tagChip { background-color: %1; border-radius: 9px; }")
                                .arg(StyleKit::rgba(NuvraTheme::accent(), 0.1)));
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(8, 3, 8, 3);
        chipLayout->setSpacing(4);
        auto* text = new QLabel(tag, chip);
        text->setObjectName(QStringLiteral("tagText"));
        text->setTextFormat(Qt::PlainText);
        text->setFont(caption);
        chipLayout->addWidget(text);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("removeTagButton"));
        remove->setAutoRaise(true);
        remove->setIconSize(QSize(8, 8));
        remove->setIcon(SymbolIcon::icon(QStringLiteral("xmark"), palette().color(QPalette::WindowText)));
        SymbolIcon::tag(remove, QStringLiteral("xmark"));
        remove->setAccessibleName(QStringLiteral("Remove tag ") + tag);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
        connect(remove, &QToolButton::clicked, this, [this, sessionId, tag] {
            m_sessionManager.editSession(sessionId, SessionEdits::RemoveTag{tag});
        });
        chipLayout->addWidget(remove);
        m_layout->insertWidget(1 + int(m_chips.size()), chip);
        m_chips.append(chip);
    }
}

void ReviewTagsRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours taken from the palette follow a change of appearance.
    if (event->type() == QEvent::PaletteChange && m_field)
        rebuild();
}

} // namespace nuvra
