#pragma once

#include "core/MeetingTemplate.h"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace nuvra {

// One meeting kind of the idle screen's template row: the kind's symbol over its short name in a
// 72 × 56 tile, drawn in the accent colour with a stronger border and a soft accent shadow while it
// is the selected kind; a change of selection eases between the two looks in 0.2 s. It only says it
// was pressed; the screen decides what the press means.
class TemplateButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool isSelected READ isSelected WRITE setSelected)

public:
    static constexpr QSize tileSize{72, 56};
    // Room around the tile for the selected tile's shadow.
    static constexpr int shadowMargin = 4;

    TemplateButton(MeetingTemplate meetingTemplate, bool isSelected, QWidget* parent = nullptr);

    MeetingTemplate meetingTemplate() const { return m_template; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The look between unselected (0) and selected (1), which trails a change of selection by 0.2 s.
    qreal selectionProgress() const { return m_selection; }

    // "General", "1:1", "Standup", "Brainstorm", "Interview", "Training".
    static QString displayName(MeetingTemplate meetingTemplate);
    // The symbol drawn for the kind ("person.3.fill" for a general meeting).
    static QString symbolName(MeetingTemplate meetingTemplate);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingTemplate m_template;
    bool m_selected = false;
    // How far the tile has turned to its selected look, 0 to 1; a change of selection eases there.
    qreal m_selection = 0;
    QVariantAnimation m_selectionAnimation;
};

} // namespace nuvra
