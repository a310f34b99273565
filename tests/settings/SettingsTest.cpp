/*
 * Checks stored settings, audio playback, WAVE decoding and the configuration screen on a
 * TestDevice whose QML is built from strings. Settings go through SettingsSave into the device's
 * key store, where tests read the raw values back, often with a fallback such as -1 that tells a
 * missing key from a stored 0. Playback is judged by what AudioManager and SoundVoices report.
 * Screen tests create the QML, step a frame and look objects up by objectName; after a restart
 * those lookups have to be repeated.
 */
#include "Language/LanguagesMng.h"
#include "Managers/AudioManager.h"
#include "PlayerCustomSettings.h"
#include "Settings/SettingsSave.h"
#include "TestDevice.h"
#include "UI/ConfigUI.h"

#include <QFile>
#include <QMetaObject>
#include <QQuickItem>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

struct BoolCase {
    const char *name;
    std::optional<int> stored;
    bool reads;
};

// The cases share one device, so the absent case has to delete the key that an earlier key or case
// may have left. ANY_KEY shows that the rule belongs to GetBool and not to particular keys: 1 and
// a missing key read true, while 0, 2 and -1 read false.
TEST(SettingsSaveTest, BoolsReadTrueOnlyForOneAndDefaultOn)
{
    TestDevice dev{"settings"};
    SettingsSave &s = SettingsSave::of(dev.device());
    const BoolCase cases[] = {
        {"Absent", std::nullopt, true}, {"One", 1, true}, {"Zero", 0, false}, {"Two", 2, false}, {"Minus", -1, false}};
    for (const BoolCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &key : {SettingsSave::kUseSound, SettingsSave::kUseVibration,
                                   SettingsSave::kUseOnlineStickers, QStringLiteral("ANY_KEY")}) {
            if (c.stored) {
                dev->store().setInt(key, *c.stored);
            } else {
                dev->store().deleteKey(key);
            }
            EXPECT_EQ(s.GetBool(key), c.reads);
        }
        EXPECT_EQ(s.useSound(), c.reads);
        EXPECT_EQ(s.useVibration(), c.reads);
        EXPECT_EQ(s.useOnlineStickers(), c.reads);
    }
}

TEST(SettingsSaveTest, FreshInstallDefaults)
{
    TestDevice dev{"fresh"};
    SettingsSave &s = SettingsSave::of(dev.device());
    EXPECT_FLOAT_EQ(s.soundVolume(), 1.0f);
    EXPECT_EQ(s.language(), QStringLiteral("PRT"));
    EXPECT_FALSE(dev->store().hasKey(SettingsSave::kUseSound)); // reading writes nothing
}

// A store that is not dirty right after a setter shows that the setter saved by itself, since no
// frame has been stepped. The fallback -5 differs from both values a setter writes, so a key left
// unwritten fails the check.
TEST(SettingsSaveTest, SettersWriteOneOrZeroAndFlushAtOnce)
{
    TestDevice dev{"write"};
    SettingsSave &s = SettingsSave::of(dev.device());
    s.setUseVibration(false);
    EXPECT_EQ(dev->store().getInt(SettingsSave::kUseVibration, -5), 0);
    EXPECT_FALSE(dev->store().dirty());
    s.setUseVibration(true);
    EXPECT_EQ(dev->store().getInt(SettingsSave::kUseVibration, -5), 1);
    s.setSoundVolume(0.25f);
    s.setLanguage(QStringLiteral("ENG"));
    EXPECT_FALSE(dev->store().dirty());
    dev.restart(); // nothing waited for the end of a frame
    SettingsSave &after = SettingsSave::of(dev.device());
    EXPECT_TRUE(after.useVibration());
    EXPECT_FLOAT_EQ(after.soundVolume(), 0.25f);
    EXPECT_EQ(after.language(), QStringLiteral("ENG"));
}

// Setting the same key twice must replace the entry and leave one with false. For another player
// the callback must receive the map once, with the new Guest entry beside the existing Points of
// 3.
TEST(PlayerCustomSettingsTest, SetSettingKeepsOneEntryWithTheLastValue)
{
    TestDevice dev{"player"};
    PlayerCustomSettings &p = PlayerCustomSettings::of(dev.device());
    p.SetSetting(PlayerCustomSettings::Guest, true);
    p.SetSetting(PlayerCustomSettings::Guest, false);
    ASSERT_EQ(p.hash().size(), 1);
    EXPECT_EQ(p.hash().value(QStringLiteral("Guest")), QVariant(false));

    QVariantMap other{{QStringLiteral("Points"), 3}};
    QList<QVariantMap> published;
    PlayerCustomSettings::SetOtherPlayerSetting(other, PlayerCustomSettings::Guest, true,
                                                [&](const QVariantMap &m) { published.append(m); });
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0].value(QStringLiteral("Guest")), QVariant(true));
    EXPECT_EQ(published[0].value(QStringLiteral("Points")), QVariant(3));
}

// Gives each test a device with an AudioHost that has run one frame before the manager is looked
// up. The manager belongs to the QML scene, so a test must not use the pointer after restarting
// dev.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev.create("import QtQuick\nimport Game\nItem { AudioHost {} }\n");
        dev->step();
        audio = AudioManager::self(&dev.device());
        ASSERT_NE(audio, nullptr);
    }
    TestDevice dev{"audio"};
    AudioManager *audio = nullptr;
};

TEST_F(AudioTest, EverySoundHasAPackagedClip)
{
    for (int i = 0; i < AudioManager::kAudioCount; ++i) {
        const auto sound = static_cast<AudioManager::Audios>(i);
        SCOPED_TRACE(AudioManager::audioName(sound).toStdString());
        const QUrl clip = audio->clipFor(sound);
        ASSERT_FALSE(clip.isEmpty());
        // A qrc:/x.wav URL has the path /x.wav, while QFile opens resources under the name
        // :/x.wav, hence the added colon.
        QFile f(QLatin1Char(':') + clip.path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << clip.toString().toStdString();
        EXPECT_TRUE(f.read(12).startsWith("RIFF"));
    }
}

// Volume and switch are separate: at volume 0 a play is still counted, with the switch off it is
// not. That is why the count stays at 2 and the last sound stays Click after Error is requested.
TEST_F(AudioTest, PlaysAtTheStoredVolumeAndNotAtAllWhenSoundIsOff)
{
    SettingsSave &s = SettingsSave::of(dev.device());
    s.setSoundVolume(0.0f);
    EXPECT_TRUE(s.useSound()); // the volume does not touch the sound switch
    audio->PlayAudio(AudioManager::Confirm);
    EXPECT_EQ(audio->playCount(), 1);
    EXPECT_EQ(audio->lastPlayed().sound, AudioManager::Confirm);
    EXPECT_FLOAT_EQ(audio->lastPlayed().volume, 0.0f);

    s.setSoundVolume(0.6f);
    audio->PlayAudio(AudioManager::Click);
    EXPECT_FLOAT_EQ(audio->lastPlayed().volume, 0.6f);
    EXPECT_EQ(audio->lastPlayed().clip, audio->clipFor(AudioManager::Click));

    s.setUseSound(false);
    audio->PlayAudio(AudioManager::Error);
    EXPECT_EQ(audio->playCount(), 2);
    EXPECT_EQ(audio->lastPlayed().sound, AudioManager::Click);
}

// The manager that was there first stays the one self() returns, and a later one is gone after a
// frame. The second half needs its own device, because the fixture's manager would win over the
// one with the repeated records.
TEST_F(AudioTest, SecondManagerRemovesItselfAndRepeatedRecordsKeepTheFirst)
{
    dev.create("import QtQuick\nimport Game\nItem { AudioManager { objectName: \"second\" } }\n");
    dev->step();
    EXPECT_EQ(AudioManager::self(&dev.device()), audio);
    EXPECT_EQ(dev.find("second"), nullptr);

    TestDevice other{"audio2"};
    other.create(
        "import QtQuick\nimport Game\nItem { AudioManager { audios: ["
        "{ key: AudioManager.Click, clip: \"qrc:/a.wav\" }, { key: AudioManager.Click, clip: \"qrc:/b.wav\" }] } }\n");
    other->step();
    AudioManager *m = AudioManager::self(&other.device());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->clipFor(AudioManager::Click), QUrl(QStringLiteral("qrc:/a.wav")));
    EXPECT_TRUE(
        other->log().containsPrefix(engine::LogLevel::Warning, QStringLiteral("AudioManager: Click is listed twice")));
    // Confirm is not in the list given above and still has a clip: the list replaces the sounds it
    // names and leaves the others as packaged.
    EXPECT_FALSE(m->clipFor(AudioManager::Confirm).isEmpty());
}

TEST_F(AudioTest, EveryClipIsDecodedAtOnceOnTheMainThread)
{
    // A clip still loading on another thread when the app ends can hold the
    // process at exit: every voice is whole the moment it is asked for,
    // before the event loop or another frame has run.
    for (int i = 0; i < AudioManager::kAudioCount; ++i) {
        const auto sound = static_cast<AudioManager::Audios>(i);
        SCOPED_TRACE(AudioManager::audioName(sound).toStdString());
        audio->PlayAudio(sound);
        // The voice is read straight after PlayAudio, with no step or event pump between, so a
        // decode put off until later would show here as an invalid clip.
        SoundVoice *voice = dev->service<SoundVoices>().current();
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->source(), audio->clipFor(sound));
        ASSERT_TRUE(voice->clip().isValid()) << voice->clip().error.toStdString();
        EXPECT_EQ(voice->clip().format.sampleRate(), 44100);
        EXPECT_EQ(voice->clip().format.channelCount(), 1);
        EXPECT_EQ(voice->clip().format.sampleFormat(), QAudioFormat::Int16);
        QFile f(QLatin1Char(':') + voice->source().path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        EXPECT_TRUE(file.endsWith(voice->clip().samples)) << "the samples are the file's last chunk";
        // The check above would also hold for a short tail of the file. Fewer than 100 bytes may
        // be left for headers, so nearly the whole file has to be samples.
        EXPECT_GT(voice->clip().samples.size(), file.size() - 100);
    }
    EXPECT_FALSE(dev->log().containsPrefix(engine::LogLevel::Warning, QStringLiteral("AudioManager: cannot play")));
}

// A clip that fails to decode still counts as a play: the count rises to 1 and a voice becomes
// current, but its clip is invalid and it is not playing. The warning in the log is what reports
// the failure.
TEST(AudioManagerClips, AClipThatCannotBeDecodedIsLoggedAndStaysSilent)
{
    TestDevice dev{"audio-bad"};
    dev.create("import QtQuick\nimport Game\nItem { AudioManager { audios: ["
               "{ key: AudioManager.Click, clip: \"qrc:/no/such.wav\" }] } }\n");
    dev->step();
    AudioManager *m = AudioManager::self(&dev.device());
    ASSERT_NE(m, nullptr);
    m->PlayAudio(AudioManager::Click);
    EXPECT_EQ(m->playCount(), 1);
    SoundVoice *voice = dev->service<SoundVoices>().current();
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->clip().isValid());
    EXPECT_FALSE(voice->isPlaying());
    EXPECT_TRUE(dev->log().containsPrefix(engine::LogLevel::Warning,
                                          QStringLiteral("AudioManager: cannot play qrc:/no/such.wav")));
    // The packaged clips still play.
    m->PlayAudio(AudioManager::Confirm);
    EXPECT_TRUE(dev->service<SoundVoices>().current()->clip().isValid());
}

// A WAVE file of chunks: {id, body}.
QByteArray riff(const QList<QPair<QByteArray, QByteArray>> &chunks, const QByteArray &type = "WAVE")
{
    // The body starts with the form type, which the outer size counts along with the chunks. A
    // LIST chunk holding "abc" adds 4 bytes of id, 4 of size, 3 of data and 1 of padding, so the
    // body is 16 bytes long and the file 24.
    QByteArray body = type;
    for (const auto &[id, data] : chunks) {
        body += id;
        // The size is copied in host byte order while RIFF numbers are little-endian, so these
        // helpers rely on a little-endian machine.
        const quint32 n = static_cast<quint32>(data.size());
        body += QByteArray(reinterpret_cast<const char *>(&n), 4);
        body += data;
        // RIFF chunks start at even offsets. The padding byte is not part of the chunk's own size,
        // so a reader has to skip it separately.
        if (data.size() % 2) {
            body += '\0';
        }
    }
    const quint32 n = static_cast<quint32>(body.size());
    return "RIFF" + QByteArray(reinterpret_cast<const char *>(&n), 4) + body;
}

// Builds the body of a format chunk: 16 bytes in the plain form, 40 in the extensible one. The
// arguments are not checked, so a case can ask for zero channels or an unsupported width and get a
// chunk that is otherwise complete.
QByteArray fmt(quint16 encoding, quint16 channels, quint32 rate, quint16 bits, bool extensible = false)
{
    QByteArray f;
    auto put16 = [&](quint16 v) { f += QByteArray(reinterpret_cast<const char *>(&v), 2); };
    auto put32 = [&](quint32 v) { f += QByteArray(reinterpret_cast<const char *>(&v), 4); };
    put16(extensible ? 0xFFFE : encoding);
    put16(channels);
    put32(rate);
    // Multiplying before dividing keeps widths below a byte from rounding to nothing: 8000 times 1
    // times 4 over 8 gives 4000 bytes a second. For 44100 Hz mono at 16 bits it is 88200, with 2
    // bytes to a frame.
    put32(rate * channels * bits / 8);
    put16(static_cast<quint16>(channels * bits / 8));
    put16(bits);
    if (extensible) {
        // The 22 counts the bytes that follow: 2 for the valid bits, 4 for the channel mask, then
        // 2 for the real encoding and 14 more, which together form the sub-format.
        put16(22);
        put16(bits);
        put32(0);
        put16(encoding);
        f += QByteArray(14, '\x01'); // the rest of the sub-format's GUID
    }
    return f;
}

struct WaveCase {
    const char *name;
    QByteArray bytes;
    // Empty: decodes; else the start of the error.
    QString error;
    QAudioFormat::SampleFormat sampleFormat = QAudioFormat::Unknown;
    int channels = 0;
    int rate = 0;
    QByteArray samples;
};

TEST(SoundClipTest, DecodesPcmWaveFilesAndNamesWhatIsWrongWithOthers)
{
    // Six bytes make three frames of 16-bit mono or 8-bit stereo, but one and a half of 16-bit
    // stereo. The 32-bit cases append two bytes to reach two whole frames.
    const QByteArray pcm("\x01\x02\x03\x04\x05\x06", 6);
    // Dropping two bytes leaves a data chunk that announces 6 bytes and holds 4.
    const QByteArray cut = riff({{"fmt ", fmt(1, 1, 8000, 16)}, {"data", pcm}}).chopped(2);
    // The three-byte LIST chunk makes the decoder step over a padding byte before it can find the
    // format. The half-frame case keeps 4 of its 6 bytes, because a 16-bit stereo frame takes 4.
    // In the 24-bit case 6 bytes would be two whole frames, so the refusal is about the width and
    // not the length. A missing data chunk and an empty one are told apart by their errors.
    const WaveCase cases[] = {
        {"16-bit mono", riff({{"fmt ", fmt(1, 1, 44100, 16)}, {"data", pcm}}), {}, QAudioFormat::Int16, 1, 44100, pcm},
        {"8-bit stereo", riff({{"fmt ", fmt(1, 2, 22050, 8)}, {"data", pcm}}), {}, QAudioFormat::UInt8, 2, 22050, pcm},
        {"float",
         riff({{"fmt ", fmt(3, 1, 48000, 32)}, {"data", pcm + "\x07\x08"}}),
         {},
         QAudioFormat::Float,
         1,
         48000,
         pcm + "\x07\x08"},
        {"extensible 32-bit",
         riff({{"fmt ", fmt(1, 1, 48000, 32, true)}, {"data", pcm + "\x07\x08"}}),
         {},
         QAudioFormat::Int32,
         1,
         48000,
         pcm + "\x07\x08"},
        {"odd chunk before the format",
         riff({{"LIST", "abc"}, {"fmt ", fmt(1, 1, 8000, 16)}, {"data", pcm}}),
         {},
         QAudioFormat::Int16,
         1,
         8000,
         pcm},
        {"half a frame at the end",
         riff({{"fmt ", fmt(1, 2, 8000, 16)}, {"data", pcm}}),
         {},
         QAudioFormat::Int16,
         2,
         8000,
         pcm.left(4)},
        {"not a WAVE file",
         riff({{"fmt ", fmt(1, 1, 8000, 16)}}, "AVI "),
         "not a WAVE file",
         QAudioFormat::Unknown,
         0,
         0,
         {}},
        {"empty", QByteArray(), "not a WAVE file", QAudioFormat::Unknown, 0, 0, {}},
        {"cut short", cut, "chunk 'data' runs past the end", QAudioFormat::Unknown, 0, 0, {}},
        {"no format", riff({{"data", pcm}}), "samples before the format chunk", QAudioFormat::Unknown, 0, 0, {}},
        {"no samples", riff({{"fmt ", fmt(1, 1, 8000, 16)}}), "no data chunk", QAudioFormat::Unknown, 0, 0, {}},
        {"24-bit",
         riff({{"fmt ", fmt(1, 1, 8000, 24)}, {"data", pcm}}),
         "unsupported samples (encoding 1, 24 bits)",
         QAudioFormat::Unknown,
         0,
         0,
         {}},
        {"compressed",
         riff({{"fmt ", fmt(2, 1, 8000, 4)}, {"data", pcm}}),
         "unsupported samples",
         QAudioFormat::Unknown,
         0,
         0,
         {}},
        {"no channels",
         riff({{"fmt ", fmt(1, 0, 8000, 16)}, {"data", pcm}}),
         "no channels or a bad sample rate",
         QAudioFormat::Unknown,
         0,
         0,
         {}},
        {"short format",
         riff({{"fmt ", fmt(1, 1, 8000, 16).left(12)}, {"data", pcm}}),
         "format chunk too short",
         QAudioFormat::Unknown,
         0,
         0,
         {}},
        {"empty data",
         riff({{"fmt ", fmt(1, 1, 8000, 16)}, {"data", QByteArray()}}),
         "no samples",
         QAudioFormat::Unknown,
         0,
         0,
         {}},
    };
    for (const WaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        const SoundClip clip = SoundClip::fromWave(c.bytes);
        // Errors are compared by their start, so a case may leave out the details, as the
        // compressed one does. A refused file has no format worth comparing, hence the continue.
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(clip.isValid());
            EXPECT_TRUE(clip.error.startsWith(c.error)) << clip.error.toStdString();
            continue;
        }
        ASSERT_TRUE(clip.isValid()) << clip.error.toStdString();
        EXPECT_EQ(clip.format.sampleFormat(), c.sampleFormat);
        EXPECT_EQ(clip.format.channelCount(), c.channels);
        EXPECT_EQ(clip.format.sampleRate(), c.rate);
        EXPECT_EQ(clip.samples, c.samples);
    }
}

// Opening is a helper and not part of SetUp, because a test may store values and build its own
// controls instead, or open the screen again after a restart.
class ConfigScreenTest : public ::testing::Test {
protected:
    void openScreen()
    {
        dev.create("import QtQuick\nimport Game\nItem { width: 1080; height: 1920; AudioHost {} ConfigUI { } }\n");
        dev->step();
        screen = dev.find<QQuickItem>("configUI");
        logic = dev.find<ConfigUI>("configLogic");
        ASSERT_TRUE(screen && logic);
        QMetaObject::invokeMethod(screen, "open");
        dev->step();
    }
    bool checked(const char *name) { return dev.find(QLatin1String(name))->property("checked").toBool(); }
    void toggle(const char *name, bool on)
    {
        // Reports the new state through the control's toggled, with no pointer event. The checked
        // property is not set here, so a test that reads it afterwards sees what the screen made
        // of the change.
        QMetaObject::invokeMethod(dev.find(QLatin1String(name)), "toggled", Q_ARG(bool, on));
    }

    TestDevice dev{"config"};
    QQuickItem *screen = nullptr;
    ConfigUI *logic = nullptr;
};

// With an empty store each switch reads on, and for languageToggle on means Portuguese, the
// default. Opening has to fill the controls without running a handler, writing a default into the
// store or playing a sound.
TEST_F(ConfigScreenTest, FreshInstallShowsEverythingOnWithoutStoringAnything)
{
    openScreen();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(checked("soundToggle"));
    EXPECT_TRUE(checked("vibrationToggle"));
    EXPECT_TRUE(checked("onlineStickerToggle"));
    EXPECT_TRUE(checked("languageToggle"));
    EXPECT_DOUBLE_EQ(dev.find("soundSlider")->property("value").toDouble(), 1.0);
    EXPECT_EQ(dev.find("versionText")->property("text").toString(),
              QStringLiteral("v") + engine::Platform::appVersion());
    EXPECT_EQ(logic->handledCount(), 0);
    for (const QString &key : {SettingsSave::kUseSound, SettingsSave::kUseVibration, SettingsSave::kUseOnlineStickers,
                               SettingsSave::kSoundVolume, SettingsSave::kLanguage}) {
        EXPECT_FALSE(dev->store().hasKey(key)) << key.toStdString();
    }
    EXPECT_EQ(AudioManager::self(&dev.device())->playCount(), 0);
}

TEST_F(ConfigScreenTest, StoredValuesAreShownWithoutFiringHandlers)
{
    // Controls whose handlers are bound to every change, the worst case.
    dev->store().setInt(SettingsSave::kUseSound, 0);
    dev->store().setInt(SettingsSave::kUseVibration, 2);
    dev->store().setFloat(SettingsSave::kSoundVolume, 0.3);
    // Each control starts at a value other than the one it will be given: s and v go from on to
    // off, o and l from off to on, and vol from 1 to 0.3. Showing the stored values therefore
    // changes every control and calls its handler, so a handled count of 0 means that the logic
    // turned those calls away.
    dev.create(
        "import QtQuick\nimport Game\nItem {\n"
        "  Item { id: s; objectName: \"s\"; property bool checked: true; onCheckedChanged: ui.ToggleSound(checked) }\n"
        "  Item { id: v; objectName: \"v\"; property bool checked: true; onCheckedChanged: ui.ToggleVibration(checked) "
        "}\n"
        "  Item { id: o; objectName: \"o\"; property bool checked: false; onCheckedChanged: "
        "ui.ToggleOnlineStickers(checked) }\n"
        "  Item { id: l; objectName: \"l\"; property bool checked: false; onCheckedChanged: ui.LanguageToggle(checked) "
        "}\n"
        "  Item { id: vol; objectName: \"vol\"; property real value: 1; onValueChanged: ui.SlideSound(value) }\n"
        "  ConfigUILogic { id: ui; objectName: \"ui\"; soundToggle: s; vibrationToggle: v; onlineStickerToggle: o;\n"
        "             languageToggle: l; soundSlider: vol }\n}\n");
    dev->step();
    auto *ui = dev.find<ConfigUI>("ui");
    ui->Refresh();
    EXPECT_FALSE(dev.find("s")->property("checked").toBool());
    EXPECT_FALSE(dev.find("v")->property("checked").toBool()); // a stored 2 reads off
    EXPECT_TRUE(dev.find("o")->property("checked").toBool());
    EXPECT_TRUE(dev.find("l")->property("checked").toBool());
    // The tolerance leaves room for a value that has passed through single precision.
    EXPECT_NEAR(dev.find("vol")->property("value").toDouble(), 0.3, 1e-6);
    EXPECT_EQ(ui->handledCount(), 0);
    EXPECT_EQ(dev->store().getInt(SettingsSave::kUseVibration), 2); // left as stored
    EXPECT_FALSE(dev->store().hasKey(SettingsSave::kUseOnlineStickers));
    EXPECT_FALSE(dev->store().hasKey(SettingsSave::kLanguage));
    // After the refresh the same controls do reach the settings.
    dev.find("o")->setProperty("checked", false);
    EXPECT_EQ(dev->store().getInt(SettingsSave::kUseOnlineStickers, -1), 0);
    EXPECT_EQ(ui->handledCount(), 1);
}

TEST_F(ConfigScreenTest, PlayerChangesAreStoredAndSounded)
{
    openScreen();
    AudioManager *audio = AudioManager::self(&dev.device());
    toggle("vibrationToggle", false);
    EXPECT_EQ(dev->store().getInt(SettingsSave::kUseVibration, -1), 0);
    EXPECT_EQ(audio->lastPlayed().sound, AudioManager::ToggleOff);
    toggle("onlineStickerToggle", false);
    EXPECT_EQ(dev->store().getInt(SettingsSave::kUseOnlineStickers, -1), 0);
    // Zero is the telling value here: a silent volume must not be taken for switching sound off,
    // so the switch's key stays missing.
    QMetaObject::invokeMethod(dev.find("soundSlider"), "moved", Q_ARG(double, 0.0));
    EXPECT_FLOAT_EQ(SettingsSave::of(dev.device()).soundVolume(), 0.0f);
    EXPECT_EQ(dev->store().getInt(SettingsSave::kUseSound, -1), -1); // the volume leaves the switch alone
    const int before = audio->playCount();
    // The switch has to be stored before its sound is requested. PlayAudio then finds sound off
    // and the count does not move; on the way back it finds sound on, so ToggleOn is played.
    toggle("soundToggle", false);
    EXPECT_EQ(dev->store().getInt(SettingsSave::kUseSound, -1), 0);
    EXPECT_EQ(audio->playCount(), before); // turning sound off is silent
    toggle("soundToggle", true);
    EXPECT_EQ(audio->lastPlayed().sound, AudioManager::ToggleOn);
}

TEST_F(ConfigScreenTest, LanguageSwitchRelabelsAndSurvivesARestart)
{
    openScreen();
    auto *title = dev.find("configTitle");
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Configurações"));
    toggle("languageToggle", false);
    EXPECT_EQ(LanguagesMng::of(dev.device()).loadedLanguage(), QStringLiteral("ENG"));
    // This is the title object found before the switch, so text already on screen has to change
    // without the screen being reopened.
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Settings"));
    EXPECT_EQ(dev->store().getString(SettingsSave::kLanguage), QStringLiteral("ENG"));

    dev.restart();
    // Asked before a screen exists, so the language has to come from the store and not from the
    // screen's controls.
    EXPECT_EQ(LanguagesMng::of(dev.device()).GetText(u"CONFIG_TITLE"), QStringLiteral("Settings"));
    openScreen();
    EXPECT_FALSE(checked("languageToggle"));
    toggle("languageToggle", true);
    EXPECT_EQ(dev.find("configTitle")->property("text").toString(), QStringLiteral("Configurações"));
}

// The language is a "PT | EN" control: a tap on the other half switches and
// stores it, its thumb slides over; a tap on the language shown does nothing.
TEST_F(ConfigScreenTest, LanguageHalvesPickTheirLanguageAndTheShownOneDoesNothing)
{
    openScreen();
    // Gives the opening animation time to finish, so that the positions compared below are at
    // rest.
    dev->advance(0.5);
    // Calls choose on the whole control and sends no pointer event to the half, which is looked up
    // just to require that it exists. The 0.3 seconds let the thumb arrive before its position is
    // read.
    auto tap = [&](const char *name) {
        auto *half = dev.find<QQuickItem>(QLatin1String(name));
        ASSERT_NE(half, nullptr);
        const bool portuguese = QLatin1String(name) == QLatin1String("languagePortuguese");
        QMetaObject::invokeMethod(dev.find(QStringLiteral("languageToggle")), "choose", Q_ARG(bool, portuguese));
        dev->advance(0.3);
    };
    // Both rectangles are mapped to the scene because the items may have different parents.
    // Comparing the thumb's centre keeps margins around it from mattering.
    auto thumbOver = [&](const char *name) {
        auto *thumb = dev.find<QQuickItem>(QStringLiteral("languageThumb"));
        auto *half = dev.find<QQuickItem>(QLatin1String(name));
        const QRectF t = thumb->mapRectToScene(QRectF(0, 0, thumb->width(), thumb->height()));
        const QRectF h = half->mapRectToScene(QRectF(0, 0, half->width(), half->height()));
        return h.contains(t.center());
    };
    EXPECT_TRUE(thumbOver("languagePortuguese"));
    // Choosing the language already shown is not a change: no handler is counted and the key stays
    // missing, so the default still applies.
    tap("languagePortuguese");
    EXPECT_EQ(logic->handledCount(), 0);
    EXPECT_FALSE(dev->store().hasKey(SettingsSave::kLanguage));

    tap("languageEnglish");
    EXPECT_EQ(LanguagesMng::of(dev.device()).loadedLanguage(), QStringLiteral("ENG"));
    EXPECT_EQ(dev->store().getString(SettingsSave::kLanguage), QStringLiteral("ENG"));
    EXPECT_FALSE(checked("languageToggle"));
    EXPECT_TRUE(thumbOver("languageEnglish"));

    tap("languagePortuguese");
    EXPECT_EQ(LanguagesMng::of(dev.device()).loadedLanguage(), QStringLiteral("PRT"));
    EXPECT_TRUE(checked("languageToggle"));
    EXPECT_TRUE(thumbOver("languagePortuguese"));
}

// Whether the screen is open is the logic's: closing plays one click and
// slides it away, it counts as closed once the sheet is gone, and opening it
// again shows the sheet with the values stored meanwhile.
TEST_F(ConfigScreenTest, OpenAndClosedIsTheLogicsStateAndReopeningShowsTheStoredValues)
{
    openScreen();
    EXPECT_TRUE(logic->isOpen());
    EXPECT_FALSE(logic->closing());
    dev->advance(0.5);
    AudioManager *audio = AudioManager::self(&dev.device());
    const int clicks = audio->playCount();

    logic->Close();
    logic->Close(); // a second tap while it slides away
    // Closing is a phase of being open: isOpen() stays true until the slide has ended, and two
    // calls to Close() add one click between them.
    EXPECT_TRUE(logic->isOpen());
    EXPECT_TRUE(logic->closing());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(audio->playCount(), clicks + 1);
    EXPECT_EQ(audio->lastPlayed().sound, AudioManager::Click);
    dev->advance(1.0);
    EXPECT_FALSE(logic->isOpen());
    EXPECT_FALSE(logic->closing());
    EXPECT_FALSE(screen->isVisible());

    // Changed while the screen is closed, so the switch can show off only if opening reads the
    // store again.
    SettingsSave::of(dev.device()).setUseSound(false);
    logic->Open();
    dev->step();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(dev.find<QQuickItem>("configSheet")->isVisible());
    EXPECT_FALSE(checked("soundToggle"));
    EXPECT_EQ(logic->handledCount(), 0) << "showing the stored value ran no handler";
}

TEST_F(ConfigScreenTest, CloseSlidesTheScreenAwayAndLinksOpenTheirAddress)
{
    openScreen();
    QString opened;
    // The hook captures a local by reference, so no link may be opened on this device once the
    // test body has ended.
    dev->platform().setOpenUrlHook([&](const QString &u) { opened = u; });
    logic->CallWebPage(QStringLiteral("https://example.org/privacy"));
    EXPECT_EQ(opened, QStringLiteral("https://example.org/privacy"));

    dev->advance(0.5);
    // Goes through the screen's own close and open, while the test before this one drives the
    // logic object directly.
    QMetaObject::invokeMethod(screen, "close");
    EXPECT_TRUE(screen->isVisible()); // animating out
    dev->advance(1.0);
    EXPECT_FALSE(screen->isVisible());
    QMetaObject::invokeMethod(screen, "open");
    dev->step();
    EXPECT_TRUE(screen->isVisible());
    // The sheet is checked besides the screen, which could be visible again while the sheet inside
    // it was still hidden.
    EXPECT_TRUE(dev.find<QQuickItem>("configSheet")->isVisible());
}

} // namespace
