// The program's own texts: the HTML resources the painted statics and hover help draw,
// the help pages shipped in dist/Help with their context map, and the string-table
// texts that the dialogs do not quote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/resources.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = std::string(GK_TEST_DATA) + "/../..";
const std::string kHtmlFolder = kSource + "/res/HTML";
const std::string kHelpFolder = kSource + "/dist/Help";

// The controls that show hover help, by dialog. Hover help looks the control id up as
// an HTML resource first, so every id here has one (an id that also names a string
// would otherwise show that string). Left out: OK and Cancel (1, 2), labels and frames
// without an id, the main window's thumbnail list (1000, it has tooltips of its own),
// the hidden size marker 1011, the unused info static 1111 of the JPEG dialog and the
// titles page that no wizard shows.
const std::map<std::string, std::vector<int>> kHoverHelp = {
    {"main window 102",
     {1015, 1009, 1010, 1002, 1013, 1014, 1244, 1246, 1016, 1018, 1051, 1049, 1048, 1086, 1262, 1047,
      1042, 1188, 1136, 1171, 1001, 1166, 1125, 1250, 1252, 1254, 1256, 1258}},
    {"resize page 107", {1082, 1034, 1019, 1020, 1057, 1116}},
    {"frame page 111", {1104, 1105, 1106, 1069, 1070, 1071, 1074, 1076, 1045, 1107, 1004, 1144, 1108, 1092}},
    {"texture dialog 112", {1038, 1061, 1063, 1027, 1031, 1044, 1005}},
    {"marker page 103",
     {1080, 1079, 1085, 1091, 1081, 1087, 1094, 1083, 1089, 1097, 1060, 1077, 1022, 1078, 1075, 1043}},
    {"mask page 106", {1052, 1054, 1053, 1131, 1132, 1218}},
    {"shadow page 105", {1068, 1030, 1033, 1023, 1024}},
    {"background page 104", {1046, 1132}},
    {"naming page 109", {1128, 1035, 1073, 1130, 1025, 1059, 1143, 1122, 1260}},
    {"output page 217", {1036, 1007, 1260}},
    {"process page 216", {1037, 1003, 1117, 1118, 1123, 1124, 1120, 1234, 1260}},
    {"template page 208", {1260, 1172, 1175, 1222}},
    {"content page 211", {1224, 1226, 1222, 1212, 1260}},
    {"thumbnails page 209", {1260, 1007, 1164, 1179, 1168}},
    {"images page 212", {1260, 1220, 1228, 1230, 1242, 1165, 1240}},
    {"directories page 213", {1260, 1037, 1003, 1117, 1118, 1232, 1120, 1217, 1266}},
    {"page style page 210",
     {1238, 1183, 1186, 1203, 1205, 1191, 1207, 1193, 1209, 1195, 1197, 1199, 1201}},
    {"about box 100", {1134, 1135}},
    {"script-error dialog 253", {1272, 1162, 1275}},
    {"JPEG options dialog 113", {1040, 1109, 1112, 1113, 1114, 1115, 1006, 1008, 1110, 1188}},
    {"save-style dialog 110", {1056}},
    {"mail dialog 254", {1120, 1276}},
    {"batch-run dialog 108", {1037, 1003, 1117, 1118, 1123, 1124, 1120}},
    {"start-up mode page 226", {1264, 1265, 1268, 1269, 1270, 1271}},
    {"start-up images page 203", {1152, 1154, 1156, 1158, 1260}},
};

// The drawer's own tags that HTML does not know: the pictures, string-table texts, tab
// stops and alignments. xmllint names them "invalid"; anything else it says is a fault.
const std::regex kDrawerTag("Tag (png|bmp|icon|ilst|string|t|left|right|top|middle|vcenter|bottom|baseline) invalid");

std::string ResourceText(int id) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCE(id), RT_HTML);
  if (found == nullptr) return "";
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  return bytes == nullptr ? "" : std::string(bytes, SizeofResource(nullptr, found));
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What xmllint says about the file, one message per entry (without the context lines).
std::vector<std::string> LintMessages(const std::string& path) {
  gk::test::Bytes said;
  gk::test::RunShell("xmllint --html --noout '" + path + "' 2>&1", &said);
  std::vector<std::string> messages;
  std::istringstream lines(std::string(said.begin(), said.end()));
  const std::regex message(R"(^.*:[0-9]+: [^:]* : (.*)$)");
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, m, message)) messages.push_back(m[1]);
  return messages;
}

// Every value of `attribute` in the tags of the text.
std::vector<std::string> AttributeValues(const std::string& text, const std::string& attribute) {
  std::vector<std::string> values;
  const std::regex pattern("\\s" + attribute + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    values.push_back((*it)[1]);
  return values;
}

// The ids of a string-table script.
std::set<int> StringIds(const std::string& path) {
  std::set<int> ids;
  const std::string text = gk::test::ReadText(path);
  const std::regex entry(R"((^|\n)[ \t]*([0-9]+)[ \t]+")");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(ids.insert(std::stoi((*it)[2])).second) << path << ": id " << (*it)[2] << " twice";
  return ids;
}

class ProgramTexts : public gk::test::TempFolderTest {
 protected:
  ProgramTexts() : TempFolderTest("program-texts") {}
};

TEST_F(ProgramTexts, EveryControlWithHoverHelpHasItsText) {
  std::set<int> asked;
  for (const auto& [dialog, ids] : kHoverHelp) {
    for (int id : ids) {
      SCOPED_TRACE(dialog + ", control " + std::to_string(id));
      asked.insert(id);
      const std::string text = ResourceText(id);
      // A centred h4 heading, a blue rule, then the explanation.
      EXPECT_EQ(text.rfind("<center><h4>", 0), 0u);
      const size_t rule = text.find("</h4><br><hr color=blue></center><br>\n");
      ASSERT_NE(rule, std::string::npos);
      EXPECT_GT(rule, 12u);
      EXPECT_GT(text.size(), rule + 40);
    }
  }
  // No text waits for a control that does not ask for it, except the painted texts.
  const std::set<int> painted = {181, 219, 248, 249};
  for (const std::string& name : FilesIn(kHtmlFolder, ".html")) {
    const int id = std::stoi(name);
    EXPECT_TRUE(asked.count(id) || painted.count(id)) << name;
  }
  // Labels carry the id 0xFFFF: a text there would show over every one of them.
  EXPECT_EQ(ResourceText(0xFFFF), "");
}

TEST_F(ProgramTexts, HtmlResourcesStayInTheDrawersSubset) {
  ASSERT_TRUE(gk::test::HaveTool("xmllint"));
  const std::vector<std::string> names = FilesIn(kHtmlFolder, ".html");
  for (const char* painted : {"181.html", "219.html", "248.html", "249.html"})
    EXPECT_TRUE(std::count(names.begin(), names.end(), painted)) << painted;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text = gk::test::ReadText(kHtmlFolder + "/" + name);
    EXPECT_EQ(text, ResourceText(std::stoi(name)));  // compiled byte for byte
    // The drawer drops line feeds and keeps blanks: a line feed between two words
    // would join them, and indentation would show.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      EXPECT_TRUE(at + 1 == text.size() || (at > 0 && text[at - 1] == '>')) << "line feed after text at byte " << at;
      if (at + 1 < text.size()) {
        EXPECT_NE(text[at + 1], ' ') << "indented line at byte " << at;
      }
    }
    // No character entities and no "<<" (which draws a "<").
    EXPECT_EQ(text.find('&'), std::string::npos);
    EXPECT_EQ(text.find("<<"), std::string::npos);
    // Pictures name "PNGImage" resources that exist.
    const std::regex png(R"(<png idres=([0-9]+)>)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), png); it != std::sregex_iterator(); ++it)
      EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCE(std::stoi((*it)[1])), "PNGImage"), nullptr) << it->str();
    // xmllint reads it as the body of a UTF-8 page and objects to nothing but the
    // drawer's own tags.
    Put(name, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + text +
                  "</body></html>");
    for (const std::string& message : LintMessages(Path(name)))
      EXPECT_TRUE(std::regex_search(message, kDrawerTag)) << message;
  }
}

TEST_F(ProgramTexts, HelpPagesAreValidAndLinked) {
  ASSERT_TRUE(gk::test::HaveTool("xmllint"));
  const std::vector<std::string> pages = FilesIn(kHelpFolder, ".html");
  ASSERT_GE(pages.size(), 14u);
  const std::string index = gk::test::ReadText(kHelpFolder + "/index.html");
  for (const std::string& name : pages) {
    SCOPED_TRACE(name);
    const std::string path = kHelpFolder + "/" + name;
    const std::string page = gk::test::ReadText(path);
    EXPECT_EQ(LintMessages(path), std::vector<std::string>{});
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"ru\">", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
              std::string::npos);
    if (name != "index.html") {
      EXPECT_NE(index.find("href=\"" + name + "\""), std::string::npos) << "not in the contents";
      EXPECT_NE(page.find("href=\"index.html"), std::string::npos) << "no way back to the contents";
    }
    std::vector<std::string> links = AttributeValues(page, "href");
    for (const std::string& source : AttributeValues(page, "src")) links.push_back(source);
    for (const std::string& link : links) {
      if (link.rfind("https://", 0) == 0 || link.rfind("mailto:", 0) == 0) continue;
      const size_t hash = link.find('#');
      const std::string file = link.substr(0, hash);
      const std::string target = file.empty() ? path : kHelpFolder + "/" + file;
      ASSERT_TRUE(fs::is_regular_file(target)) << link;
      if (hash != std::string::npos) {
        const std::vector<std::string> ids = AttributeValues(gk::test::ReadText(target), "id");
        EXPECT_TRUE(std::count(ids.begin(), ids.end(), link.substr(hash + 1))) << link;
      }
    }
  }
}

TEST_F(ProgramTexts, HelpContextsNameExistingPages) {
  std::istringstream lines(gk::test::ReadText(kHelpFolder + "/contexts.txt"));
  std::set<int> contexts;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    int context = -1;
    std::string page, rest;
    ASSERT_TRUE(fields >> context >> page);
    EXPECT_FALSE(fields >> rest);
    EXPECT_TRUE(contexts.insert(context).second) << "listed twice";
    const size_t hash = page.find('#');
    const std::string file = kHelpFolder + "/" + page.substr(0, hash);
    ASSERT_TRUE(fs::is_regular_file(file));
    if (hash != std::string::npos) {
      const std::vector<std::string> ids = AttributeValues(gk::test::ReadText(file), "id");
      EXPECT_TRUE(std::count(ids.begin(), ids.end(), page.substr(hash + 1)));
    }
  }
  // The default, the help commands and every window and page the user can reach.
  for (int window : {0, 1086, 57670, 100, 102, 103, 104, 105, 106, 107, 110, 111, 112, 113, 109, 217, 216,
                     208, 211, 209, 212, 213, 253, 226, 203, 254})
    EXPECT_TRUE(contexts.count(window)) << window;
}

TEST_F(ProgramTexts, OpenStringsAreWrittenOnce) {
  const std::set<int> quoted = StringIds(kSource + "/res/strings.rc");
  const std::set<int> ours = StringIds(kSource + "/res/strings/program.rc");
  for (int id : ours) EXPECT_FALSE(quoted.count(id)) << "string " << id << " in both tables";
  // The product name, the gallery note, the home page and the error messages.
  for (int id : {1146, 1229, 1267, 100, 102, 103, 106, 110, 118, 124, 200, 201, 202, 203, 204, 208, 217, 300,
                 304, 318, 512, 524, 551, 554, 579, 801, 806, 1560, 22000})
    EXPECT_TRUE(ours.count(id)) << id;
  EXPECT_FALSE(ours.count(0xFFFF));
}

}  // namespace
