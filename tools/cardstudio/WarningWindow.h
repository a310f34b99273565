/*
 * Holds one pending question and its two possible outcomes. Showing a warning stores the texts and
 * actions and notifies the view; confirming or cancelling goes through one closing step that hides
 * the warning, then runs the chosen action.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The modal warning of the authoring screens: title, text, whether it has a
// cancel button, and what confirming and cancelling do. Each warning
// replaces the actions of the one before.
class WarningWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the studio")
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool cancelVisible READ cancelVisible NOTIFY changed)

public:
    using QObject::QObject;

    void show(const QString &title, const QString &text, bool cancel, std::function<void()> onConfirm = {},
              std::function<void()> onCancel = {})
    {
        m_title = title;
        m_text = text;
        m_cancel = cancel;
        // An action left empty is allowed: the warning then just closes on that choice.
        m_onConfirm = std::move(onConfirm);
        m_onCancel = std::move(onCancel);
        m_visible = true;
        emit changed();
    }
    Q_INVOKABLE void confirm() { finish(m_onConfirm); }
    Q_INVOKABLE void cancel() { finish(m_onCancel); }

    bool visible() const { return m_visible; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    bool cancelVisible() const { return m_cancel; }

signals:
    void changed();

private:
    void finish(std::function<void()> &action)
    {
        // The action is a reference to one of the two members, so it is moved to a local first:
        // clearing them, or a new show() called from inside the action, then cannot destroy the
        // function being run.
        auto run = std::move(action);
        m_onConfirm = {};
        m_onCancel = {};
        m_visible = false;
        emit changed();
        // Runs last, after the warning is hidden, so an action that shows a follow-up warning
        // leaves that one visible.
        if (run) run();
    }

    bool m_visible = false;
    QString m_title;
    QString m_text;
    bool m_cancel = false;
    std::function<void()> m_onConfirm;
    std::function<void()> m_onCancel;
};
