#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace engine {
class Device;
}

// One open menu dialog: its texts, already looked up, and the actions of its
// two buttons. Either button closes it.
class MenuDialogHandle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MenuDialogs")
    Q_PROPERTY(int type READ type CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString button1Text READ button1Text CONSTANT)
    Q_PROPERTY(QString button2Text READ button2Text CONSTANT)
    Q_PROPERTY(QString textId READ textId CONSTANT)

public:
    MenuDialogHandle(engine::Device &device, QObject *parent = nullptr);

    int type() const { return m_type; }
    QString text() const { return m_text; }
    QString button1Text() const { return m_button1; }
    QString button2Text() const { return m_button2; }
    QString textId() const { return m_textId; }

    // 1 or 2; a dialog without buttons is closed by Press(0) (its backdrop).
    Q_INVOKABLE void Press(int button);

private:
    friend struct MenuDialogsAccess;
    engine::Device &m_device;
    int m_type = 0;
    QString m_textId;
    QString m_text;
    QString m_button1;
    QString m_button2;
    std::function<void()> m_onButton1;
    std::function<void()> m_onButton2;
    QPointer<QObject> m_view;
    bool m_done = false;
};

// The menus' dialogs: at most one open at a time; opening one closes the last.
namespace MenuDialogs {

// A warning with only a message (a text id) and no buttons.
void ShowWarning(engine::Device &device, const QString &textId);
// An authored dialog record (type, textID, button1TextID, button2TextID,
// pureTexts) with the actions of its two buttons.
void ShowDialog(engine::Device &device, QObject *record, std::function<void()> onButton1,
                std::function<void()> onButton2);
// The open dialog, or null.
MenuDialogHandle *Showing(engine::Device &device);

} // namespace MenuDialogs
