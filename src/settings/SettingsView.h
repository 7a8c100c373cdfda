#pragma once

#include "settings/SettingsDependencies.h"

#include <QWidget>

class QTabWidget;

namespace nuvra {

// The settings window's content: six tabs, "General" first, over one settings store, so a change in
// one tab shows at once in the others and everywhere else. Every change is stored the moment it is
// made; there is no Save step. The settings never reach the session manager.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    // The area the tabs are shown in: 640 x 520 for a body font of up to 13 pixels, and larger in
    // proportion to a larger one, so that a larger text size does not cut the forms short.
    static QSize tabAreaSize(const QFont& font);

    explicit SettingsView(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SettingsDependencies m_dependencies;
    QTabWidget* m_tabs;
};

} // namespace nuvra
