#pragma once

#include "core/UserDefaults.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace nuvra {

// The disclosure that live chat sends the meeting transcript and the user's questions to the AI
// provider. The editable form must be accepted before live chat can be switched on: "Enable Live
// Chat", enabled once the box is ticked, records the acknowledgement and then calls onEnable;
// "Cancel" writes nothing and calls onCancel. The read-only form (from the privacy settings) shows
// the date of the acknowledgement and a "Done" button that writes nothing and calls onDone only, so
// an owner that switches live chat on in onEnable cannot do so from the read-only form. The view
// never closes itself; its owner does, in its actions.
class LiveChatDisclosureView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onEnable;
        std::function<void()> onCancel;
        // The read-only form's "Done".
        std::function<void()> onDone;
    };

    // providerName is the display name of the provider that will receive the data, shown as given.
    LiveChatDisclosureView(const QString& providerName, bool readOnly, Actions actions,
                           UserDefaults defaults = UserDefaults::standard(), QWidget* parent = nullptr);

private:
    void call(const std::function<void()>& action);

    bool m_readOnly;
    Actions m_actions;
    UserDefaults m_defaults;
    QCheckBox* m_checkBox = nullptr;
    QPushButton* m_enableButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_doneButton = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_acknowledged = nullptr;
};

} // namespace nuvra
