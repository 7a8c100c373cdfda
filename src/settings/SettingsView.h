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
    // The area the tabs are shown in.
    static constexpr QSize tabAreaSize{640, 520};

    explicit SettingsView(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsDependencies m_dependencies;
    QTabWidget* m_tabs;
};

} // namespace nuvra
