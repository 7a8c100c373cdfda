#pragma once

#include <QStringList>
#include <QWidget>

namespace nuvra {

// A keyboard shortcut as a row of small key caps, one per text, 3 apart, centred in the widget:
// each text in an 11 pt medium face, padded 6 across and 3 down, on a faint rounded cap with a
// hairline edge and a whisper of shadow. The texts usually come from shortcutDisplayParts().
class KeyCapGroup : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList keys READ keys WRITE setKeys)

public:
    static constexpr int capSpacing = 3;
    static constexpr int horizontalPadding = 6;
    static constexpr int verticalPadding = 3;
    static constexpr qreal cornerRadius = 5;

    explicit KeyCapGroup(const QStringList& keys = {}, QWidget* parent = nullptr);

    QStringList keys() const { return m_keys; }
    void setKeys(const QStringList& keys);
    // Where each cap is drawn, in list order, in widget coordinates.
    QList<QRectF> capRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QSizeF> capSizes() const;

    QStringList m_keys;
};

} // namespace nuvra
