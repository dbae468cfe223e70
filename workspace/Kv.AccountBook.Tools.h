// The account-book menu's tools: the download of a hosted book into a local file and the
// rebuild of a local book into a new one. The commands are the account book's own
// (TKv13AccountBookElement); this unit holds them and what they hand to the desktop.
#pragma once

#include <QString>

#include <functional>

namespace kv {

struct TKvBookToolSlots {
    // Starts this program on an account-book file as a process of its own; true when it
    // started. Empty: the program's executable with the file as its argument.
    std::function<bool(const QString& BookFile)> StartProgramOnBook;
};

TKvBookToolSlots& KvBookToolSlots();

} // namespace kv
