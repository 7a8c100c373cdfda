#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace nuvra {

class FlowLayout;
class SessionManager;

// The review's tags: the tag symbol, a chip with a remove button for each tag, and the "Add tag..."
// field, wrapping onto further lines as they grow. Adding and removing are edits of the meeting the
// row shows, sent to the session manager.
class ReviewTagsRow : public QWidget {
    Q_OBJECT

public:
    ReviewTagsRow(SessionManager& sessionManager, QWidget* parent = nullptr);

    void showTags(const QUuid& sessionId, const QStringList& tags);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    SessionManager& m_sessionManager;
    QUuid m_sessionId;
    QStringList m_tags;
    FlowLayout* m_layout = nullptr;
    QLabel* m_symbol = nullptr;
    QList<QPointer<QWidget>> m_chips;
    QLineEdit* m_field = nullptr;
};

} // namespace nuvra
