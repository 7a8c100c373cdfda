#include "panels/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace nuvra {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text) {
    // Qt guesses a tooltip's format from its text, so a plain text is handed over as the rich text
    // that shows it unchanged (escaped, its line breaks kept), whatever it looks like.
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace nuvra
