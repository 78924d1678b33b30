// Handing pictures to the mail program: SendFilesByMail builds a message with the
// files attached, a subject and a text giving their number and total size, and gives
// it to the mail client's compose window through Simple MAPI (MAPI32.DLL, loaded at
// run time), where the user picks the recipients and sends or discards the mail.
//
// Files that do not exist are left out. Every trouble has been shown in a message box
// by the time it returns:
//   no MAPI32.DLL (no mail composer on the desktop)  string 1255, result 124
//   no MAPISendMail in it                             string 1257, result 124
//   none of the files exists                          string 1261, result 124
//   the mail client failed (not a user abort or a
//   logon failure)                                    string 1259, result success
// The call waits until the mail client gives the message back.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/afx/cstring.h"
#include "platform/afx/errorresult.h"

namespace mail_strings {
constexpr unsigned kNoMapiLibrary = 1255;
constexpr unsigned kNoSendMail = 1257;
constexpr unsigned kSendFailed = 1259;
constexpr unsigned kNoFiles = 1261;
constexpr unsigned kCannotSavePicture = 1263;
constexpr unsigned kHomePage = 1267;
}  // namespace mail_strings

CErrorResult SendFilesByMail(const std::vector<CString>& paths);

class CRasterImage;

// The main window's mail of one picture: `picture` (the previewed result) is written as
// JPEG at quality 85 into a send folder of its own (MailFolder.h), named after
// `displayName` cut before its first dot with ".jpg", and sent with SendFilesByMail.
// The file stays there for the mail program, also after this program has ended. When it cannot be written, string 1263
// shows and nothing is sent; the result is then the write's failure (read it).
CErrorResult SendPictureByMail(CRasterImage* picture, const CString& displayName);

// The size of the attachments as the mail text gives it: "%d Bytes" below 1 KB,
// "%.1f KB" below 1 MB, "%.2f MB" from there.
CString MailSizeText(uint64_t bytes);
