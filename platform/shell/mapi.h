// Simple MAPI's MAPISendMail, standing in for the mail client's library: the message
// goes to the desktop's mail composer, xdg-email, which opens the user's mail
// program with the subject, the text, the recipients and the attachments filled in.
// The program reaches it as the Windows program does, through
// LoadLibraryA("MAPI32.DLL") and GetProcAddress(module, "MAPISendMail") (modules.h);
// loading fails when xdg-email is not installed.
#pragma once

#include "platform/base/wintypes.h"

using LHANDLE = ULONG_PTR;
using FLAGS = ULONG;

struct MapiFileDesc {
  ULONG ulReserved;
  ULONG flFlags;
  ULONG nPosition;     // where in the text; -1 for none (the composer places it)
  LPSTR lpszPathName;  // the file
  LPSTR lpszFileName;  // a name to show instead; not offered by the composer
  LPVOID lpFileType;
};
using lpMapiFileDesc = MapiFileDesc*;

struct MapiRecipDesc {
  ULONG ulReserved;
  ULONG ulRecipClass;  // MAPI_TO, MAPI_CC, MAPI_BCC
  LPSTR lpszName;
  LPSTR lpszAddress;   // "SMTP:" in front is allowed; without one the name is the address
  ULONG ulEIDSize;
  LPVOID lpEntryID;
};
using lpMapiRecipDesc = MapiRecipDesc*;

struct MapiMessage {
  ULONG ulReserved;
  LPSTR lpszSubject;
  LPSTR lpszNoteText;
  LPSTR lpszMessageType;
  LPSTR lpszDateReceived;
  LPSTR lpszConversationID;
  FLAGS flFlags;
  lpMapiRecipDesc lpOriginator;
  ULONG nRecipCount;
  lpMapiRecipDesc lpRecips;
  ULONG nFileCount;
  lpMapiFileDesc lpFiles;
};
using lpMapiMessage = MapiMessage*;

constexpr ULONG SUCCESS_SUCCESS = 0;
constexpr ULONG MAPI_USER_ABORT = 1;
constexpr ULONG MAPI_E_USER_ABORT = MAPI_USER_ABORT;
constexpr ULONG MAPI_E_FAILURE = 2;
constexpr ULONG MAPI_E_LOGON_FAILURE = 3;
constexpr ULONG MAPI_E_ATTACHMENT_NOT_FOUND = 11;
constexpr ULONG MAPI_E_UNKNOWN_RECIPIENT = 14;

constexpr FLAGS MAPI_LOGON_UI = 0x00000001;
constexpr FLAGS MAPI_DIALOG = 0x00000008;

constexpr ULONG MAPI_TO = 1;
constexpr ULONG MAPI_CC = 2;
constexpr ULONG MAPI_BCC = 3;

// The composer is started as
//   xdg-email --utf8 [--subject S] [--body B] [--cc A]... [--bcc A]... [--attach F]... [mailto:TO,TO]
// each text one argument as it is (the attachments as absolute paths; the To
// addresses %-escaped in one mailto: address), and the call waits until it ends.
// The compose window is always shown: the flags, session and window are accepted
// and the user sends or discards the mail there. Answers SUCCESS_SUCCESS when the
// composer ended with 0, MAPI_E_USER_ABORT when it was interrupted (SIGINT, SIGTERM,
// SIGHUP, or the status 128 + one of them), MAPI_E_ATTACHMENT_NOT_FOUND for a missing
// attachment (before anything starts), MAPI_E_UNKNOWN_RECIPIENT for a recipient
// without an address or one starting with '-', and MAPI_E_FAILURE otherwise (no
// message, the composer missing or failing).
ULONG MAPISendMail(LHANDLE session, ULONG_PTR window, lpMapiMessage message, FLAGS flags, ULONG reserved);
using LPMAPISENDMAIL = ULONG (*)(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG);
