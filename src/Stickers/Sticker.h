#pragma once

#include "Stickers/GifPlayer.h"
#include "engine/core/Component.h"

#include <QImage>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Shows one animated sticker, with a small loading animation while the
// sticker comes. Placed on the sticker's item; QML draws `img` and
// `loadingImg` with GifImage items and shows the loading animation's item
// while `loadingActive`.
//
// With `loadOnStart` it shows a random sticker of `categories` when it first
// becomes active; with `updateOnEnable`, a new one every time it becomes
// enabled. No address, or a failed download or decode, shows `errorImg`.
// A new LoadGif cancels the one before, so a late reply never replaces a
// newer sticker.
class Sticker : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl errorImg READ errorImg WRITE setErrorImg NOTIFY errorImgChanged)
    Q_PROPERTY(bool loadOnStart MEMBER m_loadOnStart NOTIFY optionsChanged)
    Q_PROPERTY(bool updateOnEnable MEMBER m_updateOnEnable NOTIFY optionsChanged)
    Q_PROPERTY(QStringList categories READ categories WRITE setCategories NOTIFY categoriesChanged)
    Q_PROPERTY(ImageElement *img READ img CONSTANT)
    Q_PROPERTY(ImageElement *loadingImg READ loadingImg CONSTANT)
    Q_PROPERTY(GifPlayer *gifPlayer READ gifPlayer CONSTANT)
    Q_PROPERTY(GifPlayer *loadingGif READ loadingGif CONSTANT)
    Q_PROPERTY(bool loadingActive READ loadingActive NOTIFY loadingActiveChanged)
    Q_PROPERTY(QString url READ url NOTIFY urlChanged)
    Q_PROPERTY(bool showingError READ showingError NOTIFY urlChanged)

public:
    static inline const QString kLoadingGif = QStringLiteral("Gifs/loading.gif");

    explicit Sticker(QObject *parent = nullptr);
    ~Sticker() override;

    Q_INVOKABLE void LoadGif(const QString &url);
    Q_INVOKABLE void Play();
    Q_INVOKABLE void Pause();
    Q_INVOKABLE void StopGifPlayer();
    // A random sticker of `categories` (shown only if available now).
    Q_INVOKABLE void LoadRandom();

    QUrl errorImg() const { return m_errorImg; }
    void setErrorImg(const QUrl &url);
    QStringList categories() const { return m_categories; }
    void setCategories(const QStringList &names);
    ImageElement *img() const { return m_img; }
    ImageElement *loadingImg() const { return m_loadingImg; }
    GifPlayer *gifPlayer() const { return m_gifPlayer; }
    GifPlayer *loadingGif() const { return m_loadingGif; }
    bool loadingActive() const { return m_loadingActive; }
    QString url() const { return m_url; }
    bool showingError() const { return m_showingError; }

signals:
    void errorImgChanged();
    void optionsChanged();
    void categoriesChanged();
    void loadingActiveChanged();
    void urlChanged();
    // The sticker (or the error picture) became visible.
    void shown();

protected:
    void awake() override;
    void onEnable() override;
    void start() override;
    void update() override;
    void onDisable() override;

private:
    void OnGifLoaded();
    void OnGifLoadError();
    void OnLoadingGifLoaded();
    engine::Routine MakeImgOpaque();
    engine::Routine MakeLoadingImgOpaque();
    void setLoadingActive(bool on);
    QImage errorPicture();

    ImageElement *m_img = nullptr;
    ImageElement *m_loadingImg = nullptr;
    GifPlayer *m_gifPlayer = nullptr;
    GifPlayer *m_loadingGif = nullptr;
    QUrl m_errorImg;
    QImage m_errorPicture;
    bool m_loadOnStart = false;
    bool m_updateOnEnable = false;
    QStringList m_categories;
    bool m_loadingActive = false;
    QString m_url;
    bool m_showingError = false;
    QList<QMetaObject::Connection> m_handlers;
    engine::RoutineHandle m_imgRoutine;
    engine::RoutineHandle m_loadingRoutine;
};
