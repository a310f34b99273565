#pragma once

#include "UI/Dialog/DialogTypes.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// One dialog as data. The three texts are text ids looked up in the current
// language when the dialog opens, or the texts themselves when pureTexts is
// set; an empty button text hides that button. A custom material is what the
// dialog gives the button to draw with: a colour, or {colorStart, colorEnd}.
struct DialogUI_SC {
    DialogTypes type = DialogTypes::Warning;
    QString textID;
    QString button1TextID;
    QVariant button1CustomMaterial;
    bool hasButton2 = false;
    QString button2TextID;
    QVariant button2CustomMaterial;
    bool pureTexts = false;
};

// The same record authored in QML, so screens can declare their dialogs:
//
//   DialogRecord { id: leaveDialog; type: DialogTypes.Warning; textID: "LEAVE_ROOM_TEXT"
//                  button1TextID: "DIALOG_NO"; hasButton2: true; button2TextID: "DIALOG_YES" }
//   ...  DialogManager.instance... ShowDialog(leaveDialog, null, function() { ... })
class DialogRecord : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DialogTypesNs::DialogTypes type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(QString textID READ textID WRITE setTextID NOTIFY changed)
    Q_PROPERTY(QString button1TextID READ button1TextID WRITE setButton1TextID NOTIFY changed)
    Q_PROPERTY(QVariant button1CustomMaterial READ button1CustomMaterial WRITE setButton1CustomMaterial NOTIFY changed)
    Q_PROPERTY(bool hasButton2 READ hasButton2 WRITE setHasButton2 NOTIFY changed)
    Q_PROPERTY(QString button2TextID READ button2TextID WRITE setButton2TextID NOTIFY changed)
    Q_PROPERTY(QVariant button2CustomMaterial READ button2CustomMaterial WRITE setButton2CustomMaterial NOTIFY changed)
    Q_PROPERTY(bool pureTexts READ pureTexts WRITE setPureTexts NOTIFY changed)

public:
    explicit DialogRecord(QObject *parent = nullptr) : QObject(parent) {}

    const DialogUI_SC &record() const { return m_r; }
    void setRecord(const DialogUI_SC &r)
    {
        m_r = r;
        emit changed();
    }

    DialogTypes type() const { return m_r.type; }
    void setType(DialogTypes v) { set(m_r.type, v); }
    QString textID() const { return m_r.textID; }
    void setTextID(const QString &v) { set(m_r.textID, v); }
    QString button1TextID() const { return m_r.button1TextID; }
    void setButton1TextID(const QString &v) { set(m_r.button1TextID, v); }
    QVariant button1CustomMaterial() const { return m_r.button1CustomMaterial; }
    void setButton1CustomMaterial(const QVariant &v) { set(m_r.button1CustomMaterial, v); }
    bool hasButton2() const { return m_r.hasButton2; }
    void setHasButton2(bool v) { set(m_r.hasButton2, v); }
    QString button2TextID() const { return m_r.button2TextID; }
    void setButton2TextID(const QString &v) { set(m_r.button2TextID, v); }
    QVariant button2CustomMaterial() const { return m_r.button2CustomMaterial; }
    void setButton2CustomMaterial(const QVariant &v) { set(m_r.button2CustomMaterial, v); }
    bool pureTexts() const { return m_r.pureTexts; }
    void setPureTexts(bool v) { set(m_r.pureTexts, v); }

signals:
    void changed();

private:
    template <class T>
    void set(T &field, const T &v)
    {
        if (field != v) {
            field = v;
            emit changed();
        }
    }
    DialogUI_SC m_r;
};
