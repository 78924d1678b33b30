// rescomp: compiles a resource folder into a C++ source file.
//
//   rescomp <output.cpp> <table symbol> <resource folder>
//
// The folder holds:
//   strings.rc            the string table: lines `<id> "<text>"` between STRINGTABLE/BEGIN
//                         and END; // comments; escapes \n \t \\ \" and "" for a quote.
//                         Text is UTF-8.
//   <TYPE>/<id>.<ext>     binary resources, one file each, named by id (a number) or by
//                         name. TYPE is BITMAP, HTML, RCDATA, ICON, CURSOR (numbered types)
//                         or any other name (named types such as PNGImage).
//   art/                  not a type: the SVG sources of the pictures and the cursors,
//                         icons and bitmaps made from them (see art/README.md); skipped.
// Ids must be unique within a type; a duplicate is an error.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "rescomp: %s: %s\n", where.c_str(), what.c_str());
  std::exit(1);
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) Fail(p.string(), "cannot open");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ParseNumber(const std::string& s, unsigned& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (*end != '\0' || v > 0xFFFF) return false;
  out = static_cast<unsigned>(v);
  return true;
}

std::map<unsigned, std::string> ParseStrings(const fs::path& p) {
  std::map<unsigned, std::string> out;
  std::istringstream in(ReadFile(p));
  std::string line;
  int lineNo = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string where = p.string() + ":" + std::to_string(lineNo);
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 2, "//") == 0) continue;
    std::string word = line.substr(i, line.find_first_of(" \t", i) - i);
    if (word == "STRINGTABLE") continue;
    if (word == "BEGIN" || word == "{") { inside = true; continue; }
    if (word == "END" || word == "}") { inside = false; continue; }
    if (!inside) Fail(where, "text outside BEGIN/END");
    size_t idEnd = line.find_first_of(" \t,", i);
    if (idEnd == std::string::npos) Fail(where, "missing text");
    unsigned id;
    if (!ParseNumber(line.substr(i, idEnd - i), id)) Fail(where, "bad id");
    size_t q = line.find('"', idEnd);
    if (q == std::string::npos) Fail(where, "missing opening quote");
    std::string text;
    size_t k = q + 1;
    bool closed = false;
    while (k < line.size()) {
      char c = line[k];
      if (c == '"') {
        if (k + 1 < line.size() && line[k + 1] == '"') { text += '"'; k += 2; continue; }
        closed = true;
        ++k;
        break;
      }
      if (c == '\\' && k + 1 < line.size()) {
        char e = line[k + 1];
        switch (e) {
          case 'n': text += '\n'; break;
          case 't': text += '\t'; break;
          case 'r': text += '\r'; break;
          case '\\': text += '\\'; break;
          case '"': text += '"'; break;
          case '0': text += '\0'; break;
          default: Fail(where, std::string("unknown escape \\") + e);
        }
        k += 2;
        continue;
      }
      text += c;
      ++k;
    }
    if (!closed) Fail(where, "missing closing quote");
    if (out.count(id)) Fail(where, "duplicate string id " + std::to_string(id));
    out[id] = text;
  }
  return out;
}

unsigned TypeNumber(const std::string& folder) {
  static const std::map<std::string, unsigned> kNumbered = {
      {"CURSOR", 1}, {"BITMAP", 2}, {"ICON", 3}, {"MENU", 4}, {"DIALOG", 5},
      {"RCDATA", 10}, {"HTML", 23}};
  auto it = kNumbered.find(folder);
  return it == kNumbered.end() ? 0 : it->second;
}

std::string CString(const std::string& s) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') { out += '\\'; out += static_cast<char>(c); }
    else if (c >= 0x20 && c < 0x7F && c != '?') out += static_cast<char>(c);
    else { std::snprintf(buf, sizeof buf, "\\%03o", c); out += buf; }
  }
  return out + "\"";
}

struct Binary {
  unsigned typeId;
  std::string typeName;
  unsigned id;
  std::string name;
  std::string data;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rescomp <output.cpp> <symbol> <resource folder>\n");
    return 2;
  }
  fs::path outPath = argv[1];
  std::string symbol = argv[2];
  fs::path dir = argv[3];

  std::map<unsigned, std::string> strings;
  if (fs::exists(dir / "strings.rc")) strings = ParseStrings(dir / "strings.rc");

  std::vector<Binary> binaries;
  std::vector<fs::path> typeDirs;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_directory() && e.path().filename() != "art") typeDirs.push_back(e.path());
  std::sort(typeDirs.begin(), typeDirs.end());
  for (const auto& td : typeDirs) {
    std::string type = td.filename().string();
    unsigned typeId = TypeNumber(type);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(td))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      Binary b{typeId, typeId ? "" : type, 0, "", ReadFile(f)};
      std::string stem = f.stem().string();
      if (!ParseNumber(stem, b.id)) {
        b.name = stem;
        std::transform(b.name.begin(), b.name.end(), b.name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      }
      for (const auto& o : binaries)
        if (o.typeId == b.typeId && o.typeName == b.typeName && o.id == b.id && o.name == b.name)
          Fail(f.string(), "duplicate resource in type " + type);
      binaries.push_back(std::move(b));
    }
  }

  std::ostringstream out;
  out << "// Generated by rescomp from " << dir.filename().string() << "/. Do not edit.\n"
      << "#include \"platform/resources/restable.h\"\n\nnamespace {\n";
  out << "const gk::res::StringEntry kStrings[] = {\n";
  for (const auto& [id, text] : strings)
    out << "  {" << id << "u, " << CString(text) << ", " << text.size() << "u},\n";
  if (strings.empty()) out << "  {0u, \"\", 0u},\n";
  out << "};\n";
  for (size_t i = 0; i < binaries.size(); ++i) {
    out << "const unsigned char kData" << i << "[] = {";
    const std::string& d = binaries[i].data;
    for (size_t k = 0; k < d.size(); ++k) {
      if (k % 24 == 0) out << "\n ";
      out << static_cast<unsigned>(static_cast<unsigned char>(d[k])) << ',';
    }
    if (d.empty()) out << "0";
    out << "};\n";
  }
  out << "const gk::res::BinaryEntry kBinaries[] = {\n";
  for (size_t i = 0; i < binaries.size(); ++i) {
    const Binary& b = binaries[i];
    out << "  {" << b.typeId << "u, " << (b.typeName.empty() ? "nullptr" : CString(b.typeName)) << ", "
        << b.id << "u, " << (b.name.empty() ? "nullptr" : CString(b.name)) << ", kData" << i << ", "
        << b.data.size() << "u},\n";
  }
  if (binaries.empty()) out << "  {0u, nullptr, 0u, nullptr, nullptr, 0u},\n";
  out << "};\n}  // namespace\n\n"
      << "namespace gk::res {\nextern const ModuleTable " << symbol << ";\n"
      << "const ModuleTable " << symbol << " = {kStrings, " << strings.size() << "u, kBinaries, "
      << binaries.size() << "u};\n}  // namespace gk::res\n";

  std::string text = out.str();
  // Leave the output untouched when nothing changed, so dependants do not rebuild.
  if (fs::exists(outPath) && ReadFile(outPath) == text) return 0;
  std::ofstream o(outPath, std::ios::binary | std::ios::trunc);
  o << text;
  if (!o) Fail(outPath.string(), "cannot write");
  return 0;
}
