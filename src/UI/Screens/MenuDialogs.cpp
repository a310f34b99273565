/*
 * Opens and closes the menu dialogs of a device. Both entry points prepare the texts and go
 * through one open step, which closes the dialog registered under kKey, registers a new handle and
 * creates the QML view with that handle as its `dialog` property. Press undoes this: it
 * unregisters the handle, has the view and the handle destroyed, and runs the chosen button's
 * action last.
 */
#include "MenuDialogs.h"

#include "Language/LanguagesMng.h"
#include "Managers/SceneHost.h"

#include "engine/core/Device.h"

#include <QQuickItem>
#include <QUrl>

namespace {
const QString kKey = QStringLiteral("MenuDialog");
}

struct MenuDialogsAccess {
    static void open(engine::Device &device, int type, const QString &textId, const QString &text,
                     const QString &button1, const QString &button2, std::function<void()> onButton1,
                     std::function<void()> onButton2)
    {
        auto &singletons = device.service<DeviceSingletons>();
        if (auto *old = singletons.get<MenuDialogHandle>(kKey)) {
            // -1 matches neither button, so the old dialog closes without running an action.
            old->Press(-1);
        }
        auto *handle = new MenuDialogHandle(device, device.persistentLayer());
        handle->m_type = type;
        handle->m_textId = textId;
        handle->m_text = text;
        handle->m_button1 = button1;
        handle->m_button2 = button2;
        handle->m_onButton1 = std::move(onButton1);
        handle->m_onButton2 = std::move(onButton2);
        // Registered before the view is created, so Showing can already find the handle while the
        // QML is being built.
        singletons.set(kKey, handle);
        handle->m_view = device.create(QUrl(QStringLiteral("qrc:/Game/qml/components/menu/MenuDialog.qml")),
                                       device.persistentLayer(), {{QStringLiteral("dialog"), QVariant::fromValue(handle)}});
        if (auto *item = qobject_cast<QQuickItem *>(handle->m_view.data())) {
            // Over the whole canvas, whatever size the layer it lives in has.
            item->setSize(device.canvas()->size());
        }
        if (!handle->m_view) {
            device.log().error(QStringLiteral("Menu dialog could not be shown: ") + textId);
        }
    }
};

MenuDialogHandle::MenuDialogHandle(engine::Device &device, QObject *parent) : QObject(parent), m_device(device) {}

void MenuDialogHandle::Press(int button)
{
    if (m_done) {
        return;
    }
    // Set before anything else, so a second press, even one made from inside an action, returns at
    // once and an action runs at most once.
    m_done = true;
    // The entry goes before the action runs, so an action that opens another dialog does not find
    // this one still registered.
    m_device.service<DeviceSingletons>().clearIf(kKey, this);
    if (m_view) {
        m_device.destroyObject(m_view);
    }
    m_device.destroyObject(this);
    if (button == 1 && m_onButton1) {
        m_onButton1();
    } else if (button == 2 && m_onButton2) {
        m_onButton2();
    }
}

namespace MenuDialogs {

void ShowWarning(engine::Device &device, const QString &textId)
{
    MenuDialogsAccess::open(device, 0, textId, LanguagesMng::of(device).GetText(QStringView(textId)), {}, {}, nullptr,
                            nullptr);
}

void ShowDialog(engine::Device &device, QObject *record, std::function<void()> onButton1,
                std::function<void()> onButton2)
{
    if (!record) {
        device.log().error(QStringLiteral("A menu dialog has no record"));
        return;
    }
    const bool pure = record->property("pureTexts").toBool();
    // With pureTexts set, the record's fields are shown as they stand; otherwise each one is a
    // text id to look up. The textID passed on as the handle's textId stays raw in both cases.
    auto text = [&](const char *field) {
        const QString value = record->property(field).toString();
        return pure ? value : LanguagesMng::of(device).GetText(QStringView(value));
    };
    MenuDialogsAccess::open(device, record->property("type").toInt(), record->property("textID").toString(),
                            text("textID"), text("button1TextID"), text("button2TextID"), std::move(onButton1),
                            std::move(onButton2));
}

MenuDialogHandle *Showing(engine::Device &device)
{
    return device.service<DeviceSingletons>().get<MenuDialogHandle>(kKey);
}

} // namespace MenuDialogs
