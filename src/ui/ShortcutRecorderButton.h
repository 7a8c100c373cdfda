#pragma once

#include <QAbstractButton>

#include <functional>

namespace nuvra {

// The control with which the user sets the global hot key. Clicked, it listens for the next key
// press in the application; a press with Ctrl, Alt or Meta (Shift alone does not count) is stored
// as its virtual key code and modifier mask (see KeyNames.h) and reported through keyCodeChanged,
// modifiersChanged and then onChange. Escape ends listening without a change; other keys pass
// through and listening goes on. Main thread.
class ShortcutRecorderButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int keyCode READ keyCode WRITE setKeyCode NOTIFY keyCodeChanged)
    Q_PROPERTY(int modifiers READ modifiers WRITE setModifiers NOTIFY modifiersChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

public:
    explicit ShortcutRecorderButton(int keyCode, int modifiers, std::function<void()> onChange = {},
                                    QWidget* parent = nullptr);
    ~ShortcutRecorderButton() override;

    int keyCode() const { return m_keyCode; }
    int modifiers() const { return m_modifiers; }
    void setKeyCode(int keyCode);
    void setModifiers(int modifiers);
    bool isRecording() const { return m_isRecording; }
    // "Press shortcut…" while listening, else the shortcut's glyphs and name.
    QString labelText() const;

    void startListening();
    void stopListening();

    QSize sizeHint() const override;

Q_SIGNALS:
    void keyCodeChanged(int keyCode);
    void modifiersChanged(int modifiers);
    void isRecordingChanged(bool recording);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_keyCode;
    int m_modifiers;
    std::function<void()> m_onChange;
    bool m_isRecording = false;
    bool m_monitorInstalled = false;
};

} // namespace nuvra
