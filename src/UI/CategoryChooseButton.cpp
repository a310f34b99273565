/*
 * Runs one row of the category list: its labels, its toggle and its place in the selected
 * categories. Setup has to come first, as it supplies the category and the manager that the other
 * actions rely on. A tap goes through ActivateCategory, which removes a selected category or hands
 * over to EnableCategory; both report the change to the manager. The AI category takes a detour
 * through the manager's dialog and is enabled from EndedCreatingChatGPTCategory.
 */
#include "UI/CategoryChooseButton.h"

#include "Data/GameOptionsData.h"
#include "Language/TextMeshProID.h"
#include "Managers/AudioManager.h"
#include "UI/Screens/GameCategoryManager.h"

#include "engine/core/Device.h"

CategoryChooseButton::CategoryChooseButton(QObject *parent) : engine::Component(parent) {}

void CategoryChooseButton::setLabel(QQuickItem *label, const QString &textId)
{
    if (!label) {
        return;
    }
    auto *tr = engine::Component::findInTree<TextMeshProID>(label);
    if (!tr) {
        device()->log().warning(QStringLiteral("CategoryChooseButton: a label has no TextMeshProID"));
        return;
    }
    tr->setEnabled(true);
    tr->SetAndUpdate(textId);
}

void CategoryChooseButton::setLiteral(QQuickItem *label, const QString &text)
{
    if (!label) {
        return;
    }
    // A written-out text must not be replaced by a language switch.
    if (auto *tr = engine::Component::findInTree<TextMeshProID>(label)) {
        tr->setEnabled(false);
    }
    // Any label other than nameText is written through the description's target.
    TextTarget &target = label == nameText ? m_nameTarget : m_descriptionTarget;
    if (target.bind(label, log(), QStringLiteral("CategoryChooseButton"))) {
        target.set(text);
    }
}

QString CategoryChooseButton::shownName() const
{
    TextTarget target;
    return target.bind(nameText, log(), QStringLiteral("CategoryChooseButton")) ? target.get() : QString();
}

void CategoryChooseButton::Setup(const CategoryData &categoryData, GameCategoryManager *manager,
                                 std::function<void()> onInfoClick)
{
    m_category = categoryData;
    m_manager = manager;
    m_onInfo = std::move(onInfoClick);
    m_iconUrl = QUrl(device()->resources().url(categoryData.icon));
    setLabel(nameText, categoryData.nameTextId);
    setLabel(descriptionText, categoryData.smallDescriptionTextId);
    const bool drives = manager && manager->CanDriveScreens();
    // The AI category shows its mark on the host only once it exists; guests
    // mirror the host's marks, so theirs is always there.
    m_toggleVisible = !categoryData.isAICategory || !drives;
    m_toggleOn = false;
    m_editButtonOn = false;
    if (categoryData.isAICategory) {
        setLabel(chatGPTEditText, QStringLiteral("NHIE_CAT_GPT_CREATE_CATEGORY"));
    }
    // Read after the labels are set, so it holds the name as shown, ready to serve as the prefix
    // of a generated category.
    m_originalName = shownName();
    emit setupChanged();
    emit stateChanged();
}

void CategoryChooseButton::TapRow()
{
    // Comparing the toggle before and after picks the sound: a tap that changes nothing, such as a
    // guest's or one that opens the AI dialog, plays the plain click.
    const bool was = m_toggleOn;
    ActivateCategory();
    if (AudioManager *audio = AudioManager::self(device())) {
        audio->PlayAudio(m_toggleOn == was ? AudioManager::Click
                                           : (m_toggleOn ? AudioManager::ToggleOn : AudioManager::ToggleOff));
    }
}

void CategoryChooseButton::ActivateCategory()
{
    if (!m_manager || !m_manager->CanDriveScreens()) {
        return;
    }
    GameOptionsData &options = device()->service<GameOptionsData>();
    for (const CategoryData &selected : options.selectedCategories()) {
        if (selected.categoryName == m_category.categoryName) {
            // The removal gets its own copy, not a reference into the list being walked, and the
            // return below ends the walk once the list has changed.
            const CategoryData copy = selected;
            options.removeSelectedCategory(copy);
            ChangeToggle(false);
            m_manager->CheckPlayButtonInteractivity();
            m_manager->SendCategoryActivation(m_category.categoryName, false);
            return;
        }
    }
    EnableCategory();
}

void CategoryChooseButton::EnableCategory()
{
    if (!m_manager) {
        return;
    }
    GameOptionsData &options = device()->service<GameOptionsData>();
    if (m_category.isAICategory && options.aiCategoryName().isEmpty()) {
        // The AI category is selected only once it has been generated.
        m_manager->OpenAICategoryDialog(this);
        return;
    }
    // An AI category that is created again may already be selected; this keeps it from being added
    // twice.
    bool held = false;
    for (const CategoryData &selected : options.selectedCategories()) {
        held = held || selected.categoryName == m_category.categoryName;
    }
    if (!held) {
        options.addSelectedCategory(m_category);
    }
    ChangeToggle(true);
    m_manager->SendCategoryActivation(m_category.categoryName, true);
    m_manager->CheckPlayButtonInteractivity();
}

void CategoryChooseButton::ChangeToggle(bool state)
{
    if (m_toggleOn != state) {
        m_toggleOn = state;
        emit stateChanged();
    }
}

void CategoryChooseButton::OpenAICategoryDialog()
{
    if (m_manager && m_category.isAICategory && m_editButtonOn) {
        m_manager->OpenAICategoryDialog(this);
    }
}

void CategoryChooseButton::EndedCreatingChatGPTCategory(const QString &categoryName)
{
    // Built from the stored name and not the shown one, so a second edit replaces the earlier
    // suffix instead of adding another.
    setLiteral(nameText, m_originalName + QStringLiteral(" - ") + categoryName);
    setLiteral(descriptionText, QString());
    setLabel(chatGPTEditText, QStringLiteral("NHIE_CAT_GPT_EDIT_CATEGORY"));
    m_editButtonOn = true;
    m_toggleVisible = true;
    emit stateChanged();
    // The options must already hold the AI category's name at this point, or EnableCategory would
    // open the dialog again instead of selecting.
    EnableCategory();
}

void CategoryChooseButton::PressInfo()
{
    if (infoVisible() && m_onInfo) {
        m_onInfo();
    }
}
