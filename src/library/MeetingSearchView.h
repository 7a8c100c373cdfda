#pragma once

#include <QWidget>

#include <functional>

namespace nuvra {

class AppSettings;

// Full-text search over the meetings of the vault, shown as a sheet of the main window; onDismiss
// closes it.
class MeetingSearchView : public QWidget {
    Q_OBJECT

public:
    MeetingSearchView(AppSettings& settings, std::function<void()> onDismiss, QWidget* parent = nullptr);

private:
    AppSettings& m_settings;
    std::function<void()> m_onDismiss;
};

} // namespace nuvra
