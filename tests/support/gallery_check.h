// Checking a generated web gallery: every page parses cleanly in xmllint's HTML
// parser, every link and picture leads to a file that is there, every picture's size
// attributes are the file's own; and a headless chromium to look at the pages in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"
#include "tests/support/file_bytes.h"
#include "tests/support/percent_text.h"
#include "tests/support/shell_tools.h"

namespace gk::test {

inline std::string HtmlDecoded(std::string text) {
  const std::pair<const char*, const char*> entities[] = {{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities)
    for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, strlen(entity), plain);
  return text;
}

// The value of attribute `name` inside one tag's text; "" when it has none.
inline std::string Attribute(const std::string& tag, const std::string& name) {
  const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
  std::smatch match;
  return std::regex_search(tag, match, pattern) ? HtmlDecoded(match[1].str()) : std::string();
}

inline std::vector<std::string> Tags(const std::string& page, const std::string& element) {
  std::vector<std::string> tags;
  const std::regex pattern("<" + element + "\\s[^>]*>");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), pattern); it != std::sregex_iterator(); ++it)
    tags.push_back(it->str());
  return tags;
}

// xmllint's HTML parser knows HTML 4 only: what it says of the newer structural
// elements (each a line, the text it stands in and a caret) is left out.
inline std::string WithoutNewElements(const std::string& said) {
  static const std::regex newElement(
      "HTML parser error : Tag (header|main|nav|figure|figcaption|footer|section|article) invalid$");
  std::istringstream lines(said);
  std::string kept, line;
  int skip = 0;
  while (std::getline(lines, line)) {
    if (skip > 0) {
      --skip;
    } else if (std::regex_search(line, newElement)) {
      skip = 2;
    } else {
      kept += line + "\n";
    }
  }
  return kept;
}

// Checks every page of the gallery in `folder`: xmllint parses it without a word,
// every link and picture leads to a file that is there (and every "#name" to an
// anchor of that page), and every picture's width and height are the file's own.
// Answers the pages' names.
inline std::set<std::string> CheckGallery(const std::string& folder) {
  std::set<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".html") pages.insert(entry.path().filename().string());
  const bool lint = gk::test::HaveTool("xmllint");
  for (const std::string& name : pages) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    const std::string page = ReadText(path);
    if (lint) {
      gk::test::Bytes said;
      EXPECT_TRUE(gk::test::RunShell("xmllint --html --noout '" + path + "' 2>&1", &said));
      EXPECT_EQ(WithoutNewElements(std::string(said.begin(), said.end())), "");
    }
    std::vector<std::string> links;
    for (const std::string& tag : Tags(page, "a"))
      if (!Attribute(tag, "href").empty()) links.push_back(Attribute(tag, "href"));
    for (const std::string& tag : Tags(page, "link")) links.push_back(Attribute(tag, "href"));
    for (const std::string& link : links) {
      if (link.rfind("http:", 0) == 0 || link.rfind("https:", 0) == 0) continue;
      const size_t hash = link.find('#');
      const std::string file = PercentDecoded(link.substr(0, hash));
      const std::string target = file.empty() ? path : folder + "/" + file;
      EXPECT_TRUE(std::filesystem::is_regular_file(target)) << link;
      if (hash != std::string::npos && std::filesystem::is_regular_file(target)) {
        const std::string anchor = "=\"" + link.substr(hash + 1) + "\"";
        const std::string text = ReadText(target);
        EXPECT_TRUE(text.find(" id" + anchor) != std::string::npos || text.find(" name" + anchor) != std::string::npos)
            << link;
      }
    }
    for (const std::string& tag : Tags(page, "img")) {
      const std::string file = folder + "/" + PercentDecoded(Attribute(tag, "src"));
      CRasterImage image;
      EXPECT_EQ(LoadImageFile(nullptr, file.c_str(), &image, nullptr, 0, 0xFFFFFF), 0) << tag;
      EXPECT_EQ(Attribute(tag, "width"), std::to_string(image.GetWidth())) << tag;
      EXPECT_EQ(Attribute(tag, "height"), std::to_string(image.GetHeight())) << tag;
    }
  }
  return pages;
}


inline std::string FindBrowser() {
  for (const char* name : {"chromium", "chromium-browser"})
    if (gk::test::HaveTool(name)) return name;
  return "";
}

// One headless run of the browser on `url` with a profile folder of its own, without
// network services; its standard output (the page with --dump-dom) in `said`.
inline bool RunBrowser(const std::string& browser, const std::string& profile, const std::string& flags,
                const std::string& url, std::string* said) {
  std::string command = browser +
                        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --hide-scrollbars --user-data-dir='" +
                        profile + "'";
  // The sandbox cannot start as root; anyone else keeps it.
  if (geteuid() == 0) command += " --no-sandbox";
  command += " " + flags + " '" + url + "' 2>/dev/null";
  gk::test::Bytes out;
  const bool ran = gk::test::RunShell(command, &out);
  if (said != nullptr) said->assign(out.begin(), out.end());
  return ran;
}

// Runs when the checking page and every page in its frames (with their pictures)
// have loaded: one line per problem into #result, then "DONE" and the count of
// pictures looked at. Pictures whose file name holds "phone" are red in their top
// half and blue in their bottom half when they stand upright.
inline constexpr const char* kBrowserCheck = R"(
function check(frame) {
  const doc = frame.contentDocument;
  const where = frame.getAttribute('src') + ' at ' + frame.style.width + ': ';
  const problems = [];
  const pictures = Array.from(doc.images);
  for (const p of pictures) {
    const src = p.getAttribute('src');
    if (!p.complete || p.naturalWidth === 0) { problems.push(where + src + ' does not load'); continue; }
    const nw = p.naturalWidth, nh = p.naturalHeight;
    if (p.hasAttribute('width') && (+p.getAttribute('width') !== nw || +p.getAttribute('height') !== nh))
      problems.push(where + src + ' is said to be ' + p.getAttribute('width') + 'x' + p.getAttribute('height') +
                    ' but is ' + nw + 'x' + nh);
    const style = getComputedStyle(p);
    const px = name => parseFloat(style[name]) || 0;
    const box = p.getBoundingClientRect();
    const w = box.width - px('borderLeftWidth') - px('borderRightWidth') - px('paddingLeft') - px('paddingRight');
    const h = box.height - px('borderTopWidth') - px('borderBottomWidth') - px('paddingTop') - px('paddingBottom');
    if (w <= 0 || h <= 0 || Math.abs(h - w * nh / nw) > 1.5)
      problems.push(where + src + ' is shown ' + w.toFixed(1) + 'x' + h.toFixed(1) + ', not as ' + nw + 'x' + nh);
    if (src.indexOf('phone') >= 0) {
      const canvas = doc.createElement('canvas');
      canvas.width = nw;
      canvas.height = nh;
      const g = canvas.getContext('2d', { willReadFrequently: true });
      g.drawImage(p, 0, 0);
      const top = g.getImageData(nw >> 1, Math.floor(nh / 4), 1, 1).data;
      const bottom = g.getImageData(nw >> 1, Math.floor(nh * 3 / 4), 1, 1).data;
      if (!(nh > nw && top[0] > 150 && top[2] < 100 && bottom[2] > 150 && bottom[0] < 100))
        problems.push(where + src + ' does not stand upright');
    }
  }
  // Text: a 16-pixel base and a contrast of at least 4.5:1 against what lies behind it.
  const view = frame.contentWindow;
  if (view.getComputedStyle(doc.body).fontSize !== '16px')
    problems.push(where + 'base font ' + view.getComputedStyle(doc.body).fontSize);
  const rgb = text => (text.match(/[\d.]+/g) || []).map(Number);
  const light = c => {
    const [r, g, b] = c.slice(0, 3).map(v => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  for (const element of doc.body.querySelectorAll('*')) {
    const own = Array.from(element.childNodes).some(n => n.nodeType === 3 && n.textContent.trim() !== '');
    const style = view.getComputedStyle(element);
    if (!own || style.visibility === 'hidden') continue;
    let behind = [255, 255, 255];
    for (let e = element; e; e = e.parentElement) {
      const c = rgb(view.getComputedStyle(e).backgroundColor);
      if (c.length === 3 || (c.length === 4 && c[3] > 0)) { behind = c; break; }
    }
    const a = light(rgb(style.color)), b = light(behind);
    const contrast = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    if (contrast < 4.5)
      problems.push(where + element.tagName + ' "' + element.textContent.trim().slice(0, 20) + '" has contrast ' +
                    contrast.toFixed(2));
  }
  const root = doc.documentElement;
  if (root.scrollWidth > root.clientWidth)
    problems.push(where + 'scrolls sideways: ' + root.scrollWidth + ' > ' + root.clientWidth);
  return { problems: problems, pictures: pictures.length };
}
window.addEventListener('load', () => {
  const lines = [];
  let pictures = 0;
  for (const frame of document.querySelectorAll('iframe')) {
    const seen = check(frame);
    lines.push(...seen.problems);
    pictures += seen.pictures;
  }
  lines.push('DONE ' + pictures);
  document.getElementById('result').textContent = lines.join('\n');
});
)";


// The pages (paths relative to `folder`) each in a frame of a checking page at a
// desktop's (1280 px) and a phone's (390 px) width, looked at by the browser with
// kBrowserCheck: answers what the check wrote (one line per problem, then "DONE" and
// the count of pictures looked at), or what went wrong instead. The checking page and
// the browser's profile go into `folder` and are gone afterwards.
inline std::string BrowserCheckResult(const std::string& browser, const std::string& folder,
                                      const std::vector<std::string>& pages) {
  std::string frames;
  for (const std::string& page : pages)
    for (const char* width : {"1280px", "390px"})
      frames += "<iframe src=\"" + page + "\" style=\"width: " + width + "; height: 900px\"></iframe>\n";
  const std::string check = folder + "/browser-check.html", profile = folder + "/browser-profile";
  WriteText(check, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                   "<pre id=\"result\">not run</pre>\n" + frames + "<script>" + kBrowserCheck +
                   "</script></body></html>");
  std::string dom;
  const bool ran = RunBrowser(browser, profile, "--allow-file-access-from-files --dump-dom", "file://" + check, &dom);
  std::error_code ignored;
  std::filesystem::remove(check, ignored);
  std::filesystem::remove_all(profile, ignored);
  if (!ran) return "the browser did not run";
  const size_t from = dom.find("<pre id=\"result\">");
  if (from == std::string::npos) return "no result in the page: " + dom;
  return HtmlDecoded(dom.substr(from + 17, dom.find("</pre>", from) - from - 17));
}


}  // namespace gk::test
