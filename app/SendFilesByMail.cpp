/*
 * Builds a Simple MAPI message from a list of files and opens the mail client's compose window
 * with it. The library and its entry point are resolved first, then missing files are dropped,
 * then the descriptors and texts are assembled from local buffers that must outlive the call.
 * Mailing a single picture first saves it as a JPEG in a fresh send folder and then takes the same
 * route, removing the folder when the mail client was never called.
 */
#include "app/SendFilesByMail.h"

#include <unistd.h>

#include <string>
#include <sys/stat.h>

#include "app/MailFolder.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/winapp.h"
#include "platform/kernel/paths.h"
#include "platform/shell/mapi.h"
#include "platform/shell/modules.h"
#include "platform/user/messagebox.h"

namespace {

// Frees the MAPI library on every way out.
class LoadedModule {
 public:
  // Takes over the module handle; null is accepted and leaves the destructor nothing to free.
  explicit LoadedModule(HMODULE module) : m_module(module) {}
  ~LoadedModule() {
    if (m_module != nullptr) FreeLibrary(m_module);
  }
  // Two holders of one handle would free the library twice.
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  HMODULE Get() const { return m_module; }

 private:
  HMODULE m_module;
};

// A file that cannot be examined counts as 0 bytes, so it stays attached but adds nothing to the
// total.
uint64_t FileLength(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

CString HomePage() {
  CString address;
  address.LoadString(mail_strings::kHomePage);
  return address;
}

}  // namespace

// The unit is chosen before rounding: 1023 gives "1023 Bytes", 1536 gives "1.5 KB", 1048575 still
// gives "1024.0 KB" and 1048576 gives "1.00 MB".
CString MailSizeText(uint64_t bytes) {
  CString text;
  if (bytes <= 1023) {
    text.Format("%d Bytes", static_cast<int>(bytes));
  } else if (bytes >= 1048576) {
    text.Format("%.2f MB", static_cast<double>(bytes) / 1048576.0);
  } else {
    text.Format("%.1f KB", static_cast<double>(bytes) / 1024.0);
  }
  return text;
}

CErrorResult SendFilesByMail(const std::vector<CString>& paths) {
  LoadedModule mapi(LoadLibraryA("MAPI32.DLL"));
  if (mapi.Get() == nullptr) {
    AfxMessageBox(mail_strings::kNoMapiLibrary, MB_ICONERROR);
    return CErrorResult(ME_MAIL_REFUSED);
  }
  auto sendMail = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(mapi.Get(), "MAPISendMail"));
  if (sendMail == nullptr) {
    AfxMessageBox(mail_strings::kNoSendMail, MB_ICONERROR);
    return CErrorResult(ME_MAIL_REFUSED);
  }

  std::vector<std::string> attachments;
  uint64_t total = 0;
  for (const CString& path : paths) {
    if (::access(path, F_OK) != 0) continue;
    total += FileLength(path);
    attachments.emplace_back(path.GetString());
  }
  if (attachments.empty()) {
    AfxMessageBox(mail_strings::kNoFiles, MB_ICONERROR);
    return CErrorResult(ME_MAIL_REFUSED);
  }

  // The descriptors point into the strings of attachments, so that vector must not change from
  // here until sendMail returns.
  std::vector<MapiFileDesc> files(attachments.size(), MapiFileDesc{});
  for (size_t i = 0; i < attachments.size(); ++i) {
    // In MAPI, -1 means that the attachment has no set position in the text.
    files[i].nPosition = static_cast<ULONG>(-1);
    files[i].lpszPathName = attachments[i].data();
  }

  const int count = static_cast<int>(attachments.size());
  CString subject;
  CString body;
  if (count == 1) {
    subject = "Изображение для вас";
    body = "Вам было отправлено 1 изображение.\nРазмер: ";
  } else {
    subject.Format("%d изображений для вас", count);
    body.Format("Вам было отправлено %d изображений.\nОбъщий размер: ", count);
  }
  body += MailSizeText(total);
  body += "\nОтправлено с помощью Glimmerkit - посмотрите здесь: ";
  body += HomePage();
  std::string subjectText = subject.GetString();
  std::string bodyText = body.GetString();

  MapiMessage message{};
  message.lpszSubject = subjectText.data();
  message.lpszNoteText = bodyText.data();
  message.nFileCount = static_cast<ULONG>(files.size());
  message.lpFiles = files.data();

  ULONG answer = SUCCESS_SUCCESS;
  {
    CWaitCursor wait;
    answer = sendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
  }
  if (answer != SUCCESS_SUCCESS && answer != MAPI_E_USER_ABORT && answer != MAPI_E_LOGON_FAILURE)
    AfxMessageBox(mail_strings::kSendFailed, MB_ICONERROR);
  return CErrorResult();
}

CErrorResult SendPictureByMail(CRasterImage* picture, const CString& displayName) {
  std::string name = displayName.GetString();
  // The folder part goes first, so that a dot in a folder name cannot cut the name:
  // "/a.b/photo.v2.png" becomes "photo.v2.png", then "photo", and is saved as "photo.jpg".
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  // A send folder that outlives the program, as for the mail of several pictures.
  const std::string folder = picture == nullptr ? std::string() : NewMailSendFolder();
  // A null picture also leaves the folder empty, so both cases end in the same failure branch.
  int code = folder.empty() ? ME_FILE_CREATE : 0;
  const std::string path = gk::JoinPath(folder, name + ".jpg");
  if (code == 0) {
    CJpegSaveOptions options;  // quality 85, no optional modes
    code = SaveJpegFile(nullptr, path.c_str(), picture, &options).GetCode();
  }
  if (code != 0) {
    RemoveMailSendFolder(folder);
    AfxMessageBox(mail_strings::kCannotSavePicture, MB_ICONERROR);
    return CErrorResult(code);
  }
  CErrorResult sent = SendFilesByMail({CString(path.c_str())});
  if (sent.GetException() != nullptr) RemoveMailSendFolder(folder);  // the mail program never got it
  return sent;
}
