#pragma once

#include "core/DynamicTypeSize.h"
#include "ui/Sheet.h"

#include <functional>

class QLineEdit;
class QPushButton;

namespace nuvra {

// The small dialog in which the user names a raw speaker label ("Speaker 2" becomes "Dana"). It
// starts with the present name in its field, or empty while the label has none, and hands the name
// back exactly as typed: Return in the field renames whatever the field holds (an empty name takes
// the name away), the Rename button only once something is typed. Escape, Cancel or closing the
// window cancel. It keeps no meeting data; the transcript panel turns its answer into the change of
// the meeting. Main thread.
class SpeakerRenameSheet : public Sheet {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 280;
    static constexpr int fieldWidth = 200;

    SpeakerRenameSheet(QWidget* owner, const QString& speaker, const QString& currentName,
                       std::function<void(const QString&)> onRename, std::function<void()> onCancel,
                       DynamicTypeSize textSize = DynamicTypeSize::medium);

    QString speaker() const { return m_speaker; }
    QString currentName() const { return m_currentName; }
    // The content of the name field.
    QString name() const;

    // The field's first content: empty while the label has no name of its own, else that name.
    static QString prefillName(const QString& speaker, const QString& currentName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rename();

    QString m_speaker;
    QString m_currentName;
    std::function<void(const QString&)> m_onRename;
    std::function<void()> m_onCancel;
    QLineEdit* m_field = nullptr;
    QPushButton* m_renameButton = nullptr;
};

} // namespace nuvra
