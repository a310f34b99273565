#pragma once

#include "engine/core/Component.h"

#include "Language/TextTarget.h"
#include <QMetaObject>

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A localised plain label: placed inside a QML Text item, it writes the
// text of `textId` in the current language to the item's `text`, exactly as
// the table holds it (a backslash-n stays two characters).
//
//   Text { TextID { textId: "CONFIG_TITLE" } }
//
// It follows language switches while enabled and catches up at once every
// time it is enabled again. A text with placeholders "{0}", "{1}", ... gets
// them filled from `args`, and follows them when they change:
//
//   Text { TextID { textId: "FTUE_CATEGORIES_PLAY"; args: [playButton.text] } }
class TextID : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString textId READ textId WRITE setTextId NOTIFY textIdChanged)
    Q_PROPERTY(bool setOnStart MEMBER setOnStart NOTIFY setOnStartChanged)
    Q_PROPERTY(QQuickItem *myTxt MEMBER myTxt NOTIFY myTxtChanged)
    Q_PROPERTY(QStringList args READ args WRITE setArgs NOTIFY argsChanged)

public:
    explicit TextID(QObject *parent = nullptr);

    QPointer<QQuickItem> myTxt;
    bool setOnStart = true;

    const QString &textId() const { return m_id; }
    void setTextId(const QString &id);
    const QStringList &args() const { return m_args; }
    void setArgs(const QStringList &args);

    // The text with each "{i}" replaced by args[i]; placeholders without an
    // argument stay as they are.
    static QString Fill(const QString &text, const QStringList &args);

    Q_INVOKABLE void ChangeTxt();
    Q_INVOKABLE void SetAndUpdate(const QString &textId);

signals:
    void textIdChanged();
    void setOnStartChanged();
    void myTxtChanged();
    void argsChanged();

protected:
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void unsubscribe();

    TextTarget m_target;

    QString m_id;
    QStringList m_args;
    QMetaObject::Connection m_sub;
};
