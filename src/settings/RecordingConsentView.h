#pragma once

#include "core/UserDefaults.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

namespace nuvra {

// The notice that recording laws vary and that obtaining consent is the user's responsibility.
// The editable form must be accepted before the first recording: its button, enabled once the box
// is ticked, records the acknowledgement and then calls onAccept. The read-only form (from the
// privacy settings) shows the date of the acknowledgement and a "Done" button that writes nothing.
// The view never closes itself; its owner does, in onAccept.
class RecordingConsentView : public QWidget {
    Q_OBJECT

public:
    RecordingConsentView(bool readOnly, std::function<void()> onAccept,
                         UserDefaults defaults = UserDefaults::standard(), QWidget* parent = nullptr);

private:
    bool m_readOnly;
    std::function<void()> m_onAccept;
    UserDefaults m_defaults;
    QCheckBox* m_checkBox = nullptr;
    QPushButton* m_mainButton = nullptr;
    QPushButton* m_learnMoreButton = nullptr;
};

} // namespace nuvra
