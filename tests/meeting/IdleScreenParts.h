#pragma once

#include "meeting/AudioDropHighlight.h"
#include "meeting/TemplateButton.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

// The idle screen's controls as a person finds them on it, by their names: for the tests of the
// screen and of the windows that hold it.
namespace nuvra::test::idle {

inline QPushButton* startButton(const QWidget* screen) {
    return screen->findChild<QPushButton*>(QStringLiteral("startButton"));
}
inline QLineEdit* titleField(const QWidget* screen) {
    return screen->findChild<QLineEdit*>(QStringLiteral("titleField"));
}
inline QPushButton* prepareButton(const QWidget* screen) {
    return screen->findChild<QPushButton*>(QStringLiteral("prepareButton"));
}
inline QWidget* vaultWarning(const QWidget* screen) {
    return screen->findChild<QWidget*>(QStringLiteral("vaultWarning"));
}
inline QScrollArea* scrollArea(const QWidget* screen) {
    return screen->findChild<QScrollArea*>(QStringLiteral("idleScrollArea"));
}
inline AudioDropHighlight* dropHighlight(const QWidget* screen) {
    return screen->findChild<AudioDropHighlight*>();
}
// The two segments of the capture-mode picker, in their order.
inline QList<QAbstractButton*> captureModeButtons(const QWidget* screen) {
    QList<QAbstractButton*> buttons;
    for (QPushButton* button : screen->findChildren<QPushButton*>()) {
        if (button->objectName().startsWith(QLatin1String("captureMode_")))
            buttons.append(button);
    }
    return buttons;
}
inline QList<TemplateButton*> templateButtons(const QWidget* screen) {
    return screen->findChildren<TemplateButton*>();
}
// The alert the screen shows now, or null.
inline QMessageBox* presentedAlert(const QWidget* screen) {
    for (QMessageBox* alert : screen->findChildren<QMessageBox*>()) {
        if (alert->isVisible())
            return alert;
    }
    return nullptr;
}

} // namespace nuvra::test::idle
