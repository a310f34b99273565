#pragma once

#include <QString>
#include <QStringList>

// The duplicate report of a list of card texts, in list order: a text equal to
// an earlier one gives "Identical: <text>"; any other text gives
// "Too Close? - <text> // <earlier>" for every earlier distinct text (in the
// order they first appeared) within `maxDistance` edits of it.
//
// Most pairs are never compared: earlier texts are indexed by the
// maxDistance + 1 segments of an even split, and two texts within
// maxDistance edits share one of those segments at a nearby position
// (pigeonhole), so only texts sharing a segment are candidates; each
// candidate's distance is then computed in a band with early exit.
namespace NearDuplicates {

QStringList Report(const QStringList &texts, int maxDistance = 4);

} // namespace NearDuplicates
