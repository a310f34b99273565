/*
 * Shows a random or given GIF, with a loading animation until it is ready and an error picture if
 * it fails. LoadRandom picks an address and hands it to LoadGif, which resets both players and
 * images and starts both loads. The players' signals then lead to Play or to the error path, and
 * both end in MakeImgOpaque, which waits for a picture, reveals it and retires the loading
 * animation. The signals are connected only between onEnable and onDisable, while update drives
 * both players.
 */
#include "Stickers/Sticker.h"

#include "Data/GIFSManager.h"
#include "Stickers/GifPlayer.h"
#include "Stickers/StickerStore.h"
#include "engine/core/Device.h"

#include <QImageReader>

Sticker::Sticker(QObject *parent) : engine::Component(parent)
{
    m_img = new ImageElement(this);
    m_loadingImg = new ImageElement(this);
    m_gifPlayer = new GifPlayer(nullptr, m_img, this);
    m_loadingGif = new GifPlayer(nullptr, m_loadingImg, this);
}

Sticker::~Sticker() = default;

void Sticker::setErrorImg(const QUrl &url)
{
    if (url == m_errorImg) return;
    m_errorImg = url;
    m_errorPicture = QImage();
    emit errorImgChanged();
}

void Sticker::setCategories(const QStringList &names)
{
    if (names == m_categories) return;
    m_categories = names;
    emit categoriesChanged();
}

void Sticker::setLoadingActive(bool on)
{
    if (on == m_loadingActive) return;
    m_loadingActive = on;
    emit loadingActiveChanged();
}

QImage Sticker::errorPicture()
{
    if (m_errorPicture.isNull() && m_errorImg.isValid()) {
        // Qt's file classes want a resource as ":/a.png", so "qrc:/a.png" is rebuilt that way;
        // other addresses go through their local path.
        const QString path = m_errorImg.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + m_errorImg.path()
                                                                         : m_errorImg.toLocalFile();
        QImageReader reader(path);
        m_errorPicture = reader.read();
    }
    return m_errorPicture;
}

void Sticker::awake()
{
    // The constructor gives the players no device, and GifPlayer::Load does nothing until it has
    // one.
    m_gifPlayer->setDevice(device());
    m_loadingGif->setDevice(device());
    setWantsUpdate(true);
}

void Sticker::onEnable()
{
    m_handlers << connect(m_gifPlayer, &GifPlayer::ready, this, &Sticker::OnGifLoaded);
    m_handlers << connect(m_gifPlayer, &GifPlayer::loadError, this, &Sticker::OnGifLoadError);
    m_handlers << connect(m_loadingGif, &GifPlayer::ready, this, &Sticker::OnLoadingGifLoaded);
    if (m_updateOnEnable) LoadRandom();
}

void Sticker::start()
{
    // With automatic play off, the ready handlers start playback and the matching reveal routine
    // together.
    m_gifPlayer->setAutoPlay(false);
    m_loadingGif->setAutoPlay(false);
    if (m_loadOnStart) LoadRandom();
}

void Sticker::onDisable()
{
    // Without this, enabling again would connect a second time and handle each signal twice.
    for (const auto &c : std::as_const(m_handlers)) disconnect(c);
    m_handlers.clear();
}

void Sticker::update()
{
    const double dt = device() ? device()->deltaTime() : 0.0;
    m_gifPlayer->advance(dt);
    m_loadingGif->advance(dt);
}

void Sticker::LoadRandom()
{
    if (!device()) return;
    StickerStore &store = device()->service<StickerStore>();
    // The filter limits the choice to addresses the store reports as available.
    const QString url = device()->service<GIFSManager>().GetRandomGIFFromCategory(
        m_categories, [&store](const QString &address) { return store.isAvailable(address); });
    LoadGif(url);
}

void Sticker::LoadGif(const QString &url)
{
    // Reloading the same address after an error also notifies, because the error state is being
    // left.
    if (m_url != url || m_showingError) {
        m_url = url;
        m_showingError = false;
        emit urlChanged();
    }
    if (url.isEmpty()) {
        OnGifLoadError();
        return;
    }
    // Old loads and reveal routines end before the images are reset, so none of them can draw into
    // or uncover the new state.
    m_gifPlayer->Cancel();
    m_loadingGif->Cancel();
    stopRoutine(m_imgRoutine);
    stopRoutine(m_loadingRoutine);

    setLoadingActive(true);
    m_loadingGif->setFileName(kLoadingGif, GifPlayer::Source::Streaming);
    m_loadingGif->Load();

    // Only alpha changes, so both images stay invisible, in the main image's colour, until their
    // routines raise it.
    QColor clear = m_img->color();
    clear.setAlphaF(0.0f);
    m_loadingImg->setColor(clear);

    m_img->clearPicture();
    m_img->setColor(clear);
    m_img->setEnabled(true);

    m_gifPlayer->setFileName(url, GifPlayer::Source::Sticker);
    m_gifPlayer->Load();
}

void Sticker::Play()
{
    m_gifPlayer->Play();
    // Restarting the routine keeps at most one waiting for the main image.
    stopRoutine(m_imgRoutine);
    m_imgRoutine = startRoutine(MakeImgOpaque());
}

void Sticker::Pause()
{
    m_gifPlayer->Pause();
}

void Sticker::StopGifPlayer()
{
    m_gifPlayer->Cancel();
}

void Sticker::OnGifLoaded()
{
    Play();
}

void Sticker::OnGifLoadError()
{
    if (!m_showingError) {
        m_showingError = true;
        emit urlChanged();
    }
    // Nothing of the failed load may draw over the error picture.
    m_gifPlayer->Cancel();
    // Set after the cancel above; the same routine as for a loaded GIF then reveals it.
    m_img->setPicture(errorPicture());
    stopRoutine(m_imgRoutine);
    m_imgRoutine = startRoutine(MakeImgOpaque());
}

void Sticker::OnLoadingGifLoaded()
{
    m_loadingGif->Play();
    stopRoutine(m_loadingRoutine);
    m_loadingRoutine = startRoutine(MakeLoadingImgOpaque());
}

engine::Routine Sticker::MakeImgOpaque()
{
    while (!m_img->hasPicture()) co_await engine::NextFrame{};
    m_img->setAlpha(1.0);
    m_img->setEnabled(true);
    setLoadingActive(false);
    // A loading routine still waiting for its picture would go on waiting once the player is
    // cancelled and the picture cleared.
    stopRoutine(m_loadingRoutine);
    m_loadingGif->Cancel();
    m_loadingImg->clearPicture();
    // Emitted for the error picture as well as for a loaded GIF.
    emit shown();
}

// Waits for a first frame before raising alpha, since Play may be called before the image holds
// one.
engine::Routine Sticker::MakeLoadingImgOpaque()
{
    while (!m_loadingImg->hasPicture()) co_await engine::NextFrame{};
    m_loadingImg->setAlpha(1.0);
}
