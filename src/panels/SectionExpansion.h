#pragma once

#include "core/Suggestion.h"

#include <QObject>
#include <QSet>

class QTreeView;

namespace nuvra {

class SuggestionListModel;

// Which category sections of a suggestion list stand open: all of them at first, then as the user
// toggles them. A section that comes (back) into the list opens or stays closed as this set says,
// not as the tree would have it (a new row there is always closed). Made once the view shows the
// model; it belongs to the view. Main thread.
class SectionExpansion : public QObject {
public:
    SectionExpansion(SuggestionListModel* model, QTreeView* view);

    QSet<SuggestionCategory> expanded() const { return m_expanded; }
    // Opens or closes a category's section.
    void toggle(SuggestionCategory category);

private:
    void apply();

    SuggestionListModel* m_model;
    QTreeView* m_view;
    QSet<SuggestionCategory> m_expanded;
};

} // namespace nuvra
