#pragma once

#include <QStringList>
#include <QTextStream>

namespace engine {
class Device;
}

// The card editor's bulk operations from the command line, on one card file:
//
//   upper FILE                      every text starts with an upper-case letter
//   dots on|off FILE                texts end with ".", "!" or "?" / lose one final "."
//   spellcheck-export FILE TXT      one text per line, for a spell checker
//   spellcheck-import FILE TXT      texts back from the checked lines
//   import-csv CSV FILE             the older CSV list as a card file
//   subcategories FILE              the sub-category names and how many cards list each
//   subcategory-add FILE NAME
//   subcategory-remove FILE NAME    refused while a card lists it
//
// Edits are saved atomically in place, or to --out FILE. Returns the exit
// code: 0 done, 1 refused or failed (the file is left as it was), 2 usage.
namespace cardtool {

bool isEditCommand(const QString &command);
int edit(engine::Device &device, const QString &command, const QStringList &args, QTextStream &out, QTextStream &err);
QString editUsage();

} // namespace cardtool
