// Where the copies of mailed pictures live. The mail program is handed the files and
// the call returns at once, while the user may still be writing the mail long after
// this program has ended; so the copies go neither into the program's temporary folder
// (removed at exit) nor away after the send. They stay in a folder of the user's own,
// $XDG_CACHE_HOME/glimmerkit/mail (~/.cache/glimmerkit/mail), owner only, each send in a
// sub-folder of its own ("send-" and six random characters), and a send removes the
// sub-folders older than a day.
//
// Nothing outside that folder is ever written or removed, and no link in it is
// followed: a link or anything not the user's own is left alone.
#pragma once

#include <chrono>
#include <string>

namespace mail_folder {
constexpr const char* kSendPrefix = "send-";
constexpr std::chrono::seconds kKeepFor{24 * 60 * 60};
}  // namespace mail_folder

// The folder, ending with '/', made for the owner only when missing; empty when it
// cannot be made or is not a real folder of the user's own.
std::string MailCopiesFolder();

// Removes the send sub-folders of `root` last changed more than `age` ago.
void RemoveOldMailSends(const std::string& root, std::chrono::seconds age = mail_folder::kKeepFor);

// A new sub-folder for one send, ending with '/', after the old ones went; empty when
// it cannot be made.
std::string NewMailSendFolder();

// Removes a send sub-folder with what it holds (a send that was not handed over);
// only a folder directly inside MailCopiesFolder is touched.
void RemoveMailSendFolder(const std::string& folder);
