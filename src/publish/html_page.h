#pragma once

#include "data/codepage.h"
#include "data/text.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexarium::publish {

// What the library builder needs of one HTML page.
struct HtmlPage {
    std::string title; // UTF-8: the <title>, else the first heading, else empty
    // UTF-8: the words of the page, title, title attributes and keywords included; kBlockBreak
    // where a block starts or ends, what a reader does not see between two kUnseen.
    std::string text;
    std::vector<std::string> references; // relative addresses of frames, images, style sheets, scripts
    std::vector<std::string> links;      // the addresses of its <a href> links, in page order
    // The places a link may lead into (id="…", <a name="…">) and where each starts in `text`;
    // only when asked for.
    std::vector<std::pair<std::string, std::size_t>> anchors;
};

// An entry of a page's contents list: where its link leads (as written), the link's text
// (UTF-8, white space folded) and the entries nested below it.
struct ContentsEntry {
    std::string address;
    std::string text;
    std::vector<ContentsEntry> children;
};

// The table of contents of a page: of its lists of links (ul, ol, dl, as DocBook and Sphinx
// write them), the largest that nests one list in another; none when no list nests.
std::vector<ContentsEntry> ContentsOf(std::string_view bytes);

// Parses a page with libxml2's HTML parser. A page that declares its character set keeps
// it; one that declares none is read as UTF-8 when its bytes are UTF-8, else as code
// page 1251, the way the reader shows such pages.
HtmlPage ParseHtmlPage(std::string_view bytes, bool withAnchors = false);

// Where a paragraph, a cell, a line break or another element that is not a run of text
// starts or ends, in ReadableText(bytes, true).
inline constexpr char kBlockBreak = '\x1F';
// Before and after what HtmlPage::text holds that a reader does not see on the page.
inline constexpr char kUnseen = '\x1E';

// The text a reader sees of a page's body (UTF-8): no head, scripts, styles or attributes,
// white space folded, a space (or, with `markBlocks`, kBlockBreak) where an element that is
// not a run of text starts or ends.
std::string ReadableText(std::string_view bytes, bool markBlocks = false);

using data::IsUtf8;

using data::AppendEscaped;

// The addresses that a style sheet imports or uses: @import and url(...).
std::vector<std::string> StyleSheetReferences(const std::string &css);

} // namespace lexarium::publish
