/*
 * Shows a fixed reminder on a faint orange strip: a symbol and a label that wraps. The label
 * carries a palette of its own for the secondary text colour, so changeEvent() has to set it again
 * when the row's palette changes.
 */
#include "meeting/LegalReminderRow.h"

#include "meeting/MaterialPanel.h"
#include "ui/StyleKit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace nuvra {

LegalReminderRow::LegalReminderRow(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LegalReminderRow"));
    // The size hint is the greatest height, so spare room in the window goes to its neighbours.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    row->addWidget(StyleKit::symbolLabel(QStringLiteral("info.circle"), StyleKit::orange(), 0, this), 0,
                   Qt::AlignVCenter);
    m_text = new QLabel(QStringLiteral("Reminder: Make sure all participants know this meeting is being "
                                       "recorded or transcribed, as required by law in your jurisdiction."),
                        this);
    m_text->setObjectName(QStringLiteral("reminderText"));
    m_text->setFont(StyleKit::caption(m_text->font()));
    m_text->setWordWrap(true);
    applyTextColour();
    // Across the whole row, so it wraps only where the window is too narrow for it.
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(m_text, 1);
}

void LegalReminderRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor tint = StyleKit::orange();
    // At 8 percent opacity the window colour still shows through the tint.
    tint.setAlphaF(0.08f);
    painter.fillRect(rect(), tint);
}

void LegalReminderRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The secondary text follows the light or dark appearance.
    if (event->type() == QEvent::PaletteChange)
        applyTextColour();
}

void LegalReminderRow::applyTextColour() {
    QPalette palette = m_text->palette();
    // The colour is derived from the row's palette, not the label's, whose text colour this method
    // has already replaced.
    palette.setColor(QPalette::WindowText, StyleKit::secondaryText(this->palette()));
    m_text->setPalette(palette);
}

} // namespace nuvra
