#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The rows of a game scene's answer screen, one per player: what each row
// shows. The game fills it; the scene draws it with a Repeater whose
// delegate declares the roles it shows as required properties
// (NHIEScoreRow, MLTScoreRow).
class PlayerRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the game")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        PlayerName = Qt::UserRole + 1,
        PlayerID,
        AnswerState,
        AnswerTextId,
        AnswerColor,
        Votes,
        BarTargetValue,
        Revealed,
        IsChecked,
        StreamPlayer,
    };
    Q_ENUM(Role)

    struct Row {
        int rowId = 0;
        QString playerName;
        int playerID = -1;
        // NHIE: 0 waiting, 1 answer 0 ("I have"), 2 answer 1 ("I never").
        int answerState = 0;
        QString answerTextId;
        QColor answerColor;
        // MLT.
        int votes = 0;
        double barTargetValue = 0.0;
        bool revealed = false;
        bool isChecked = false;
        // The Twitch audience's row (NHIE): drawn from the game's audience
        // object, not from these fields.
        bool streamPlayer = false;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    // Appends a row and returns its id (the row's key from then on).
    int add(Row row);
    // Puts a row first and returns its id.
    int addFirst(Row row);
    void remove(int rowId);
    void clear();
    // Changes one row in place and tells the view; false when there is none.
    bool update(int rowId, const std::function<void(Row &)> &change);
    const Row *row(int rowId) const;
    const QList<Row> &rows() const { return m_rows; }

signals:
    void countChanged();

private:
    int indexOf(int rowId) const;
    int insertAt(int at, Row row);

    QList<Row> m_rows;
    int m_nextId = 1;
};
