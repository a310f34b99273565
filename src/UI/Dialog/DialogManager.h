#pragma once

#include "engine/core/Device.h"

#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogUI_SC.h"
#include "UI/Dialog/LoadingDialog.h"

#include "Managers/DeviceSingletons.h"
#include "engine/core/Component.h"

#include <QColor>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include <functional>
#endif

// The dialog host of a device: opens dialogs from records, one ordinary
// dialog at a time (opening one closes the open one), and loading dialogs,
// which belong to whoever opened them. Scenes carry it through
// qml/components/DialogHost.qml; code reaches it with
// DialogManager::instance(device), QML with `DialogService.instance`.
// A second host started while one lives removes itself.
class DialogManager : public engine::Component, public OnePerDevice<DialogManager> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *dialogCanvas MEMBER dialogCanvas NOTIFY configChanged)
    Q_PROPERTY(QQmlComponent *dialogTemplate MEMBER dialogTemplate NOTIFY configChanged)
    Q_PROPERTY(QQmlComponent *loadingDialogTemplate MEMBER loadingDialogTemplate NOTIFY configChanged)
    Q_PROPERTY(double dialogDelay MEMBER dialogDelay NOTIFY configChanged)
    Q_PROPERTY(QVariantList dialogSignSprites MEMBER dialogSignSprites NOTIFY configChanged)
    Q_PROPERTY(QVariantList dialogSignColors MEMBER dialogSignColors NOTIFY configChanged)

public:
    using Action = std::function<void()>;

    explicit DialogManager(QObject *parent = nullptr);

    static DialogManager *instance(engine::Device *device) { return self(device); }

    QPointer<QQuickItem> dialogCanvas;
    QPointer<QQmlComponent> dialogTemplate;
    QPointer<QQmlComponent> loadingDialogTemplate;
    double dialogDelay = 0.5;
    // Indexed by DialogTypes; empty entries fall back to the packaged signs
    // "Icons/Dialog/<Type>" and the look's colours.
    QVariantList dialogSignSprites;
    QVariantList dialogSignColors;

    void ShowDialog(const DialogUI_SC &dialogUI, Action onButton1Press = {}, Action onButton2Press = {});
    Q_INVOKABLE void ShowDialog(DialogRecord *dialogUI, const QJSValue &onButton1Press = QJSValue(),
                                const QJSValue &onButton2Press = QJSValue());
    LoadingDialog *ShowLoadingDialog(double maxLoading, double loadingTime, double maxTime, Action onMaxTime = {});
    Q_INVOKABLE LoadingDialog *ShowLoadingDialog(double maxLoading, double loadingTime, double maxTime,
                                                 const QJSValue &onMaxTime);
    Q_INVOKABLE void HideOpenDialog();
    Q_INVOKABLE bool IsShowingDialog() const { return !m_showingDialog.isNull(); }

    Dialog *showingDialog() const { return m_showingDialog; }
    QUrl signSprite(DialogTypes type) const;
    QColor signColor(DialogTypes type) const;

signals:
    void configChanged();

protected:
    void awake() override;
    void onDestroy() override;

private:
    QObject *instantiate(QQmlComponent *component, const char *fallback);
    static Action wrap(const QJSValue &fn);

    QPointer<Dialog> m_showingDialog;
    QPointer<QQmlComponent> m_ownDialogTemplate;
    QPointer<QQmlComponent> m_ownLoadingTemplate;
};

// QML access to the device's dialog host: `DialogService.instance`.
class DialogService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(DialogManager *instance READ instance)

public:
    explicit DialogService(engine::Device &device) : m_device(device) {}
    static DialogService *create(QQmlEngine *qml, QJSEngine *)
    {
        return engine::Device::qmlSingleton<DialogService>(qml);
    }
    DialogManager *instance() const;

private:
    engine::Device &m_device;
};
