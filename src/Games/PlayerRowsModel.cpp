/*
 * Holds the answer rows as a flat list model in which a row is addressed by an id, not by its
 * position. Both ways of adding go through insertAt, which hands out the id; update, remove and
 * row turn it back into a position with indexOf. Structural changes are wrapped in the model's
 * begin and end calls, so attached views follow them.
 */
#include "Games/PlayerRowsModel.h"

int PlayerRowsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent would be a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant PlayerRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case PlayerName:
        return r.playerName;
    case PlayerID:
        return r.playerID;
    case AnswerState:
        return r.answerState;
    case AnswerTextId:
        return r.answerTextId;
    case AnswerColor:
        return r.answerColor;
    case Votes:
        return r.votes;
    case BarTargetValue:
        return r.barTargetValue;
    case Revealed:
        return r.revealed;
    case IsChecked:
        return r.isChecked;
    case StreamPlayer:
        return r.streamPlayer;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayerRowsModel::roleNames() const
{
    return {
        {PlayerName, "playerName"},         {PlayerID, "playerID"},       {AnswerState, "answerState"},
        {AnswerTextId, "answerTextId"},     {AnswerColor, "answerColor"}, {Votes, "votes"},
        {BarTargetValue, "barTargetValue"}, {Revealed, "revealed"},       {IsChecked, "isChecked"},
        {StreamPlayer, "streamPlayer"},
    };
}

int PlayerRowsModel::add(Row row)
{
    return insertAt(count(), std::move(row));
}

int PlayerRowsModel::addFirst(Row row)
{
    return insertAt(0, std::move(row));
}

int PlayerRowsModel::insertAt(int at, Row row)
{
    // Ids count up from 1 and are not reused, not even after clear. Two add calls and one addFirst
    // give ids 1, 2 and 3 in the order 3, 1, 2; id 1 now sits at position 1 but still finds its
    // row.
    row.rowId = m_nextId++;
    const int id = row.rowId;
    beginInsertRows({}, at, at);
    m_rows.insert(at, std::move(row));
    endInsertRows();
    emit countChanged();
    return id;
}

void PlayerRowsModel::remove(int rowId)
{
    const int i = indexOf(rowId);
    // An unknown id is ignored, so removing a row twice does no harm.
    if (i < 0) {
        return;
    }
    beginRemoveRows({}, i, i);
    m_rows.removeAt(i);
    endRemoveRows();
    emit countChanged();
}

void PlayerRowsModel::clear()
{
    if (m_rows.isEmpty()) {
        return;
    }
    beginResetModel();
    m_rows.clear();
    endResetModel();
    emit countChanged();
}

bool PlayerRowsModel::update(int rowId, const std::function<void(Row &)> &change)
{
    const int i = indexOf(rowId);
    if (i < 0) {
        return false;
    }
    // The callback edits the stored row directly; it must leave rowId alone, or the owner loses
    // its key to the row.
    change(m_rows[i]);
    const QModelIndex at = index(i);
    // No roles are named, which tells views that any of them may have changed.
    emit dataChanged(at, at);
    return true;
}

const PlayerRowsModel::Row *PlayerRowsModel::row(int rowId) const
{
    const int i = indexOf(rowId);
    // The pointer refers into m_rows and holds only until rows are added or removed.
    return i < 0 ? nullptr : &m_rows.at(i);
}

int PlayerRowsModel::indexOf(int rowId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).rowId == rowId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
