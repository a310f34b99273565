#pragma once

#include "engine/core/Component.h"

#include "Language/TextTarget.h"
#include <QMetaObject>

#include <QPointer>
#include <QtQml/qqmlregistration.h>

// A localised rich label: placed inside a QML Text item, it writes the text
// of `textId` in the current language to the item's `text`, with every
// backslash-n of the table turned into a line break ("<br>" when the item
// shows rich or styled text, a line feed otherwise).
//
//   Text { textFormat: Text.StyledText; TextMeshProID { textId: "DIALOG_OK" } }
//
// It follows language switches while enabled; unlike TextID it does not
// refresh when it is enabled again, only at the next switch or SetAndUpdate.
class TextMeshProID : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString textId READ textId WRITE setTextId NOTIFY textIdChanged)
    Q_PROPERTY(bool setOnStart MEMBER setOnStart NOTIFY setOnStartChanged)
    Q_PROPERTY(QQuickItem *myTxt MEMBER myTxt NOTIFY myTxtChanged)

public:
    explicit TextMeshProID(QObject *parent = nullptr);

    QPointer<QQuickItem> myTxt;
    bool setOnStart = true;

    const QString &textId() const { return m_id; }
    void setTextId(const QString &id);

    Q_INVOKABLE void ChangeTxt();
    Q_INVOKABLE void SetAndUpdate(const QString &textId);
    // Shows a text that is not in the table, as written; the id is kept, so
    // the next language switch brings the table text back.
    Q_INVOKABLE void ForceSetText(const QString &text);
    Q_INVOKABLE QString GetCurrentText() const;

    // The table text as a rich label shows it.
    static QString convertLineBreaks(const QString &text, bool rich);
    // The same for the text item that will show it (rich or plain).
    static QString convertForItem(const QString &text, const QQuickItem *textItem);

signals:
    void textIdChanged();
    void setOnStartChanged();
    void myTxtChanged();

protected:
    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void findText();

    TextTarget m_target;
    void unsubscribe();

    QString m_id;
    QMetaObject::Connection m_sub;
};
