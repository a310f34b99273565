/*
 * Loads the menu scenes in turn and checks what they share and what each one has to supply. The
 * background must be the same item in every scene, while a dialog host and a sound player must be
 * found in each. The sound tests connect a recorder to the current scene's player, work a control
 * and compare what was played, in order. A recorder hears only the player it was connected to, so
 * it has to be connected again after a scene change.
 */
#include "MenuFixture.h"

#include "Games/SimpleGameBase.h"
#include "Managers/AudioManager.h"
#include "UI/BackButton.h"
#include "UI/CategoryChooseButton.h"
#include "UI/Screens/GameCategoryManager.h"
#include "UI/Screens/SharedBackground.h"
#include "UI/Widgets/Background.h"

#include <QPointer>
#include <QQuickItem>

namespace {

// Looks exactly two levels down: the layer's child items, then the objects directly owned by each.
// A Background nested any deeper is not counted.
int backgroundsInLayer(engine::Device &device)
{
    int n = 0;
    for (QQuickItem *child : device.backgroundLayer()->childItems()) {
        for (QObject *o : child->children()) {
            n += qobject_cast<Background *>(o) ? 1 : 0;
        }
    }
    return n;
}

using SharedPieces = MenuFixture;

TEST_F(SharedPieces, EveryScreenDrawsOnTheOneBackgroundMadeOnce)
{
    options().setSinglePlayer(true);
    options().setCurrentGame("NHIEGame");
    options().selectCategory("friends");
    QPointer<QQuickItem> first = SharedBackground::existing(dev.device());
    ASSERT_FALSE(first.isNull()) << "the first scene made it";
    EXPECT_TRUE(first->isVisible());
    for (int scene : {1, 2, 3, 4, 5, 0}) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(dev.loadScene(scene, 2));
        EXPECT_EQ(SharedBackground::existing(dev.device()), first.data());
        EXPECT_EQ(backgroundsInLayer(dev.device()), 1);
        EXPECT_TRUE(first && first->isVisible());
    }
}

// Each screen carries its own dialog host and sound player.
TEST_F(SharedPieces, EveryScreenHasADialogHostAndASoundPlayer)
{
    options().setSinglePlayer(true);
    options().setCurrentGame("NHIEGame");
    options().selectCategory("friends");
    for (int scene : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(dev.loadScene(scene, 2));
        EXPECT_NE(DialogManager::instance(&dev.device()), nullptr);
        EXPECT_NE(AudioManager::self(&dev.device()), nullptr);
    }
}

// Collects the sounds one player emits, in order. The connection keeps a pointer to this object,
// so it must stay at the same address and outlive any further sound from that player. The player
// is also the connection's context, so the connection ends when the player is destroyed.
struct Heard {
    QList<AudioManager::Audios> sounds;
    void listen(AudioManager *audio)
    {
        QObject::connect(audio, &AudioManager::played, audio, [this](AudioManager::Audios s, float) { sounds << s; });
    }
};

TEST_F(SharedPieces, PlayChimesAndEveryDealtCardTicks)
{
    options().setSinglePlayer(true);
    options().setCurrentGame("NHIEGame");
    ASSERT_TRUE(dev.loadScene(3));
    settle();
    Heard heard;
    heard.listen(AudioManager::self(&dev.device()));
    auto *manager = find<GameCategoryManager>("gameCategoryManager");
    manager->buttonFor("friends")->ActivateCategory();
    manager->CallPlay();
    // Checked before settling, so the list holds only what the press itself played: picking the
    // category through ActivateCategory adds no sound, unlike the row tap tested further down.
    EXPECT_EQ(heard.sounds, QList<AudioManager::Audios>{AudioManager::Confirm});
    settle();
    ASSERT_EQ(scene(), 4);

    // Assigning an empty recorder clears the list but keeps the object where it is, so the earlier
    // connection still points at a live object. Scene 4 has its own player, hence the second
    // listen.
    heard = {};
    heard.listen(AudioManager::self(&dev.device()));
    auto *game = find<SimpleGameBase>("game");
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 3; ++i) {
        game->CallNextQuestion();
        dev->advance(2.0);
    }
    EXPECT_EQ(game->viewedCards(), 3);
    // Only the clicks are counted, so other sounds during the deal do not matter.
    EXPECT_EQ(heard.sounds.count(AudioManager::Click), 3);
}

TEST_F(SharedPieces, APressSoundOutlivesTheSceneItReplaces)
{
    // Play both chimes and leaves the screen: the chime's voice is the
    // device's, not the old screen's (it was cut one frame after the press).
    options().setSinglePlayer(true);
    options().setCurrentGame("NHIEGame");
    ASSERT_TRUE(dev.loadScene(3));
    settle();
    // The clip's address is read while scene 3 is still open and kept by value, since it is
    // compared after that scene and its player have been replaced.
    const QUrl chime = AudioManager::self(&dev.device())->clipFor(AudioManager::Confirm);
    auto *manager = find<GameCategoryManager>("gameCategoryManager");
    manager->buttonFor("friends")->ActivateCategory();
    manager->CallPlay();
    // A guarded pointer turns null when the voice is destroyed, so the check after the scene
    // change tests the voice's lifetime without touching a dead object.
    QPointer<SoundVoice> voice = dev->service<SoundVoices>().current();
    ASSERT_FALSE(voice.isNull());
    settle();
    ASSERT_EQ(scene(), 4);
    ASSERT_FALSE(voice.isNull()) << "the chime's voice went with the screen";
    EXPECT_EQ(voice->source(), chime);
}

TEST_F(SharedPieces, AWarningDialogSoundsItsErrorAndItsAnswerClicks)
{
    joinRoom(false);
    ASSERT_TRUE(dev.loadScene(2));
    settle();
    Heard heard;
    heard.listen(AudioManager::self(&dev.device()));
    find<BackButton>("backButton")->CallBackButton();
    EXPECT_EQ(heard.sounds, QList<AudioManager::Audios>{AudioManager::Error});
    answerDialog(1);
    // The list is never cleared in between, so it reads as the whole exchange: the error when the
    // dialog opened, then the click of the answer.
    EXPECT_EQ(heard.sounds, (QList<AudioManager::Audios>{AudioManager::Error, AudioManager::Click}));
    EXPECT_EQ(scene(), 2) << "the first button stays";
}

} // namespace

TEST_F(SharedPieces, ACategoryRowTapSoundsWhatItDid)
{
    // A tap on a row picks the category with the toggle-on sound and a
    // second tap unpicks it with the toggle-off sound.
    options().setSinglePlayer(true);
    options().setCurrentGame("NHIEGame");
    ASSERT_TRUE(dev.loadScene(3));
    settle();
    Heard heard;
    heard.listen(AudioManager::self(&dev.device()));
    auto *manager = find<GameCategoryManager>("gameCategoryManager");
    CategoryChooseButton *row = manager->buttonFor("friends");
    ASSERT_NE(row, nullptr);
    row->TapRow();
    EXPECT_TRUE(row->toggleOn());
    row->TapRow();
    EXPECT_FALSE(row->toggleOn());
    EXPECT_EQ(heard.sounds, (QList<AudioManager::Audios>{AudioManager::ToggleOn, AudioManager::ToggleOff}));
}
