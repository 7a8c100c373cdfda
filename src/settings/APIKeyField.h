#pragma once

#include "core/AIProviderType.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>

namespace nuvra {

class AppSettings;

// The masked field of the chosen AI provider's key. It fills from the settings store (a key read
// off the main thread) and stores only what the user types, under the provider chosen at that
// moment: a keyring that is locked or unreachable while the field fills can never have a key erased
// or rewritten by it. A key set or loaded elsewhere shows in it until the user types.
class APIKeyField : public QLineEdit {
    Q_OBJECT

public:
    explicit APIKeyField(AppSettings& settings, QWidget* parent = nullptr);

    // Empties the field and reads the current provider's key into it; a read that answers after a
    // newer fill, or after the user has typed, is dropped.
    void fill();

Q_SIGNALS:
    // The user changed the key, which is being stored.
    void userEdited();

private:
    static QCoro::Task<> load(QPointer<APIKeyField> field, QPointer<AppSettings> settings,
                              AIProviderType provider, quint64 fill);

    AppSettings& m_settings;
    quint64 m_fill = 0;
    // The user has typed since the last fill.
    bool m_edited = false;
};

} // namespace nuvra
