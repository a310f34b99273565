#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The duplicate report of a list of card texts, in list order: a text equal to
// an earlier one gives "Identical: <text>"; any other text gives
// "Too Close? - <text> // <earlier>" for every earlier distinct text (in the
// order they first appeared) within `maxDistance` edits of it.
//
// Most pairs are never compared: earlier texts are indexed by the
// maxDistance + 1 segments of an even split (after an opening that many texts
// share, such as "Eu nunca "), and two texts within maxDistance edits share
// one of those segments at a nearby position (pigeonhole), so only texts
// sharing a segment are candidates. A character-count bound then drops most
// candidates, and the rest get a banded distance with early exit. The result
// is the same as comparing every pair with the full table.
namespace NearDuplicates {

QStringList Report(const QStringList &texts, int maxDistance = 4);
// The same lines, in the same order, each handed to sink as it is found, so
// a report of any size takes no memory of its own.
void Report(const QStringList &texts, const std::function<void(const QString &)> &sink, int maxDistance = 4);

} // namespace NearDuplicates
